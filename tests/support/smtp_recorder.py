#!/usr/bin/env python3
"""A real SMTP server on loopback that records every message it accepts.

Usage: smtp_recorder.py LOGFILE --user USER --password PASSWORD [--tls CERT KEY]
                        [--refuse-starttls] [--no-auth]
Prints the chosen port on the first line of stdout, then serves until killed
or until the process that started it is gone.
Mail is accepted only after AUTH with the configured user and password; on
loopback AUTH is allowed without TLS. Every AUTH attempt is appended to
LOGFILE as a JSON line {"event": "auth", "mechanism", "login", "ok"} (the
password is never written). Every message is appended as a JSON line with
"event": "message", the mechanism and login of its session, the envelope
(mail_from, rcpt_tos), the raw data (hex) and the message as Python's email
package reads it: the top content type and, for every leaf part, its content
type, charset, transfer encoding, file name and decoded payload (hex).
With --tls the server offers STARTTLS with that certificate and logs
{"event": "starttls"} when a client asks for it; with --refuse-starttls too
it lists STARTTLS but answers the command with 454 (as a server, or anyone
on the path, that wants the login in the clear). --no-auth offers no AUTH
and takes mail from anyone.
"""
import argparse
import asyncio
import email
import email.policy
import json
import os
import ssl
import sys
import warnings

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("log")
    ap.add_argument("--user", required=True)
    ap.add_argument("--password", required=True)
    ap.add_argument("--tls", nargs=2, metavar=("CERT", "KEY"))
    ap.add_argument("--refuse-starttls", action="store_true")
    ap.add_argument("--no-auth", action="store_true")
    args = ap.parse_args()
    warnings.simplefilter("ignore")  # AUTH without TLS is intended here

    def write(entry):
        with open(args.log, "a") as f:
            f.write(json.dumps(entry) + "\n")

    def authenticator(server, session, envelope, mechanism, auth_data):
        ok = False
        login = ""
        if isinstance(auth_data, LoginPassword):
            login = auth_data.login.decode("utf-8", "replace")
            ok = auth_data.login == args.user.encode() and auth_data.password == args.password.encode()
        write({"event": "auth", "mechanism": mechanism, "login": login, "ok": ok})
        if not ok:
            return AuthResult(success=False, handled=False)  # the server answers 535
        return AuthResult(success=True, auth_data={"mechanism": mechanism, "login": login})

    class Handler:
        async def handle_DATA(self, server, session, envelope):
            data = envelope.original_content or envelope.content
            msg = email.message_from_bytes(data, policy=email.policy.compat32)
            parts = []
            for part in msg.walk():
                if part.is_multipart():
                    continue
                parts.append({
                    "content_type": part.get_content_type(),
                    "charset": part.get_param("charset") or "",
                    "transfer_encoding": part.get("Content-Transfer-Encoding", ""),
                    "filename": part.get_filename() or "",
                    "payload_hex": (part.get_payload(decode=True) or b"").hex(),
                })
            auth = session.auth_data or {}
            write({
                "event": "message",
                "mechanism": auth.get("mechanism", ""),
                "login": auth.get("login", ""),
                "mail_from": envelope.mail_from,
                "rcpt_tos": envelope.rcpt_tos,
                "data_hex": data.hex(),
                "content_type": msg.get_content_type(),
                "headers": [[k, str(v)] for k, v in msg.items()],
                "parts": parts,
            })
            return "250 OK"

    class Server(SMTP):
        async def smtp_STARTTLS(self, arg):
            write({"event": "starttls"})
            if args.refuse_starttls:
                await self.push("454 4.7.0 TLS not available")
                return
            return await super().smtp_STARTTLS(arg)

    tls = None
    if args.tls:
        tls = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        tls.load_cert_chain(args.tls[0], args.tls[1])

    loop = asyncio.new_event_loop()
    asyncio.set_event_loop(loop)
    server = loop.run_until_complete(loop.create_server(
        lambda: Server(Handler(), hostname="localhost", auth_required=not args.no_auth,
                       auth_require_tls=args.no_auth,  # no TLS is offered: AUTH is then not listed
                       authenticator=authenticator, tls_context=tls, loop=loop),
        "127.0.0.1", 0))
    print(server.sockets[0].getsockname()[1], flush=True)

    # A test that crashes cannot stop its server: it ends with its parent.
    parent = os.getppid()

    async def follow_parent():
        while os.getppid() == parent:
            await asyncio.sleep(0.5)
        loop.stop()

    loop.create_task(follow_parent())
    loop.run_forever()


if __name__ == "__main__":
    sys.exit(main())
