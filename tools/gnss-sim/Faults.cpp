/*
 * Parses fault requests of the form KIND[=ARG]@WHEN into FaultSpec values and applies them, one
 * epoch at a time, to the sentences the receiver would send. FaultInjector keeps one State per
 * spec. apply first marks which specs are due on this fix, then runs any silence, then edits
 * fields (nofix, empty, long), then the text (badsum, lowercase, nocrlf). Last it packs the result
 * into Chunks: noise goes at the front, and a split adds a second chunk after a pause. One seeded
 * mt19937_64 feeds every random choice in call order, so the same specs, seed and epochs give the
 * same faults.
 */
#include "Faults.h"

#include "Sentences.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace kv::sim {

namespace {

// Subtracted from each time bound, so a fix that falls on a start or end time is judged by the
// time it names and not by rounding.
constexpr double kEps = 1e-9;  // s; fix times are exact to the millisecond

// One row per fault kind: its name in KIND, the argument used when none is given, and the
// inclusive range a given argument must fall in.
struct KindInfo {
    FaultKind kind;
    std::string_view name;
    int defaultArg;
    int minArg, maxArg;  // 0, 0: takes no argument
};

constexpr std::array<KindInfo, 9> kKinds = {{
    {FaultKind::NoFix, "nofix", 0, 0, 0},
    {FaultKind::EmptyPosition, "empty", 0, 0, 0},
    {FaultKind::Silence, "silence", 3, 1, 86400},
    {FaultKind::Noise, "noise", 32, 1, 65536},
    {FaultKind::BadChecksum, "badsum", 0, 0, 0},
    {FaultKind::LowerCase, "lowercase", 0, 0, 0},
    {FaultKind::Split, "split", 150, 1, 60000},
    {FaultKind::NoCrLf, "nocrlf", 0, 0, 0},
    {FaultKind::LongSentence, "long", 45, 41, 1000},
}};

// Linear search. Every FaultKind has a row, so the first row is returned only as a fallback.
const KindInfo& info(FaultKind kind)
{
    for (const KindInfo& k : kKinds)
        if (k.kind == kind)
            return k;
    return kKinds[0];
}

// Accepts only a string that from_chars reads whole into a finite number. "2.5" passes; "",
// "2.5s", "+2" (from_chars takes no plus sign), "inf" and "nan" fail.
bool parseDouble(std::string_view s, double& out)
{
    if (s.empty())
        return false;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && p == s.data() + s.size() && std::isfinite(out);
}

// A value outside int's range fails through the error code instead of wrapping.
bool parseInt(std::string_view s, int& out)
{
    if (s.empty())
        return false;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && p == s.data() + s.size();
}

// True when the text after the last '*' has an upper-case hex letter: "*4A" yes, "*47" no. A
// sentence with no '*' never counts.
bool hasHexLetter(const std::string& sentence)
{
    const auto star = sentence.rfind('*');
    if (star == std::string::npos)
        return false;
    return std::any_of(sentence.begin() + static_cast<std::ptrdiff_t>(star) + 1, sentence.end(),
                       [](char c) { return c >= 'A' && c <= 'F'; });
}

std::string hex2(unsigned v)
{
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02X", v & 0xFF);
    return buf;
}

// Gives the address between a leading '$' and the first comma. In "$GPRMC,123519,..." the comma is
// at 6, so substr(1, 5) gives "GPRMC".
std::string address(const std::string& sentence)
{
    const auto comma = sentence.find(',');
    return sentence.substr(sentence.empty() || sentence[0] != '$' ? 0 : 1,
                           comma == std::string::npos ? std::string::npos : comma - 1);
}

// Matches whatever the two-letter talker is: GPRMC and GNRMC both pass for "RMC". A first field of
// any other length never matches.
bool isAddress(const std::vector<std::string>& fields, std::string_view type)
{
    return !fields.empty() && fields[0].size() == 5 && std::string_view(fields[0]).substr(2) == type;
}

}  // namespace

std::string_view faultName(FaultKind kind) { return info(kind).name; }

// Splits at the first '@', then splits the part before it at the first '='. "silence=10@30" gives
// Silence with arg 10, startS 30 and durationS left at -1, a one-shot. "noise@random:0.1" keeps
// noise's default of 32 and sets probability 0.1.
std::optional<FaultSpec> parseFaultSpec(std::string_view text, std::string* error)
{
    auto fail = [&](const std::string& why) -> std::optional<FaultSpec> {
        if (error)
            *error = "bad fault \"" + std::string(text) + "\": " + why;
        return std::nullopt;
    };
    const auto at = text.find('@');
    if (at == std::string_view::npos)
        return fail("expected KIND[=ARG]@WHEN");
    std::string_view what = text.substr(0, at);
    const std::string_view when = text.substr(at + 1);

    std::string_view name = what;
    std::string_view argText;
    if (const auto eq = what.find('='); eq != std::string_view::npos) {
        name = what.substr(0, eq);
        argText = what.substr(eq + 1);
    }
    const KindInfo* kind = nullptr;
    for (const KindInfo& k : kKinds)
        if (k.name == name)
            kind = &k;
    if (!kind)
        return fail("unknown kind \"" + std::string(name) +
                    "\" (nofix, empty, silence, noise, badsum, lowercase, split, nocrlf, long)");

    FaultSpec spec;
    spec.kind = kind->kind;
    spec.arg = kind->defaultArg;
    // A '=' with nothing after it still counts as an argument. So "silence=@5" fails on the number
    // instead of taking the default.
    if (!argText.empty() || what.find('=') != std::string_view::npos) {
        if (kind->maxArg == 0)
            return fail(std::string(name) + " takes no argument");
        if (!parseInt(argText, spec.arg) || spec.arg < kind->minArg || spec.arg > kind->maxArg)
            return fail("argument must be a whole number from " + std::to_string(kind->minArg) + " to " +
                        std::to_string(kind->maxArg));
    }

    // A random spec keeps startS 0 and durationS -1. apply tests probability first, so it never
    // reads those two for a random spec.
    if (when.substr(0, 7) == "random:") {
        if (!parseDouble(when.substr(7), spec.probability) || spec.probability < 0.0 || spec.probability > 1.0)
            return fail("probability must be a number from 0 to 1");
        return spec;
    }
    std::string_view start = when;
    if (const auto plus = when.find('+'); plus != std::string_view::npos) {
        start = when.substr(0, plus);
        if (!parseDouble(when.substr(plus + 1), spec.durationS) || spec.durationS <= 0.0)
            return fail("duration must be a positive number of seconds");
    }
    if (!parseDouble(start, spec.startS) || spec.startS < 0.0)
        return fail("time must be a number of seconds from 0 on");
    return spec;
}

// Keeps the specs in the given order. That order decides the order of random draws on each fix and
// which spec's argument argOf picks.
FaultInjector::FaultInjector(std::vector<FaultSpec> specs, std::uint64_t seed) : m_rng(seed)
{
    for (FaultSpec& s : specs)
        m_states.push_back({s});
}

double FaultInjector::uniform()
{
    // 53 random bits: the same sequence on every platform for a given seed.
    return static_cast<double>(m_rng() >> 11) / 9007199254740992.0;
}

// With no sink set through onFault, the event is dropped.
void FaultInjector::report(double offsetS, FaultKind kind, std::string detail)
{
    if (m_sink)
        m_sink({offsetS, kind, std::move(detail)});
}

std::vector<Chunk> FaultInjector::apply(const Epoch& epoch)
{
    const double t = epoch.offsetS;
    // A fix inside a running silence is dropped before any spec is looked at. Random specs draw
    // nothing on it, and a one-shot that falls due during the silence fires on the first fix after
    // it.
    if (t < m_silentUntil - kEps)
        return {};

    // Which faults are due on this fix. Silence first: a silent fix carries
    // nothing for the other faults, so one-shot faults wait for the next fix
    // that is sent.
    for (State& st : m_states) {
        const FaultSpec& s = st.spec;
        // probability >= 0 means random; otherwise a positive duration means a window, and
        // anything else is a one-shot. Random and one-shot specs stay pending until injected. A
        // window spec is decided again on every fix.
        const bool windowed = s.probability < 0.0 && s.durationS > 0.0;
        if (s.probability >= 0.0) {
            if (uniform() < s.probability)
                st.pending = true;
        } else if (windowed) {
            // The window is half-open. With startS 5 and durationS 10, a fix at 5.0 s is inside
            // and one at 15.0 s is not.
            const bool inside = t >= s.startS - kEps && t < s.startS + s.durationS - kEps;
            if (s.kind == FaultKind::LowerCase)
                st.pending = st.pending || inside;  // waits for a checksum with a letter
            else
                st.pending = inside;
        } else if (!st.fired && t >= s.startS - kEps) {
            st.fired = true;
            st.pending = true;
        }
    }
    for (State& st : m_states) {
        if (st.spec.kind != FaultKind::Silence || !st.pending)
            continue;
        st.pending = false;
        // Silences every fix up to the window's end at once. A silence set further out by an
        // earlier spec on this fix is not cut short.
        if (st.spec.durationS > 0.0 && st.spec.probability < 0.0) {
            // Windowed silence: this fix is inside the window.
            const double end = st.spec.startS + st.spec.durationS;
            if (m_silentUntil < end - kEps) {
                report(t, FaultKind::Silence, "until " + fixed(end, 3) + " s");
                m_silentUntil = end;
            }
        } else {
            // Counts arg seconds from this fix, which is itself silent. silence=3@10 at 1 Hz drops
            // the fixes at 10, 11 and 12 s and sends the one at 13 s.
            m_silentUntil = t + st.spec.arg;
            report(t, FaultKind::Silence, std::to_string(st.spec.arg) + " s");
        }
    }
    if (t < m_silentUntil - kEps)
        return {};

    std::vector<std::string> sentences = epoch.sentences;
    // The target for sentence faults is the first RMC. When there is none, it stays 0, the first
    // sentence.
    std::size_t target = 0;
    for (std::size_t i = 0; i < sentences.size(); ++i)
        if (address(sentences[i]).size() == 5 && address(sentences[i]).substr(2) == "RMC") {
            target = i;
            break;
        }

    // clear spends every spec of a kind, so two specs of one kind due on the same fix inject the
    // fault once. argOf takes the argument of the last due spec in spec order.
    auto take = [&](FaultKind kind) {
        bool any = false;
        for (State& st : m_states)
            if (st.spec.kind == kind && st.pending)
                any = true;
        return any;
    };
    auto clear = [&](FaultKind kind) {
        for (State& st : m_states)
            if (st.spec.kind == kind)
                st.pending = false;
    };
    auto argOf = [&](FaultKind kind) {
        int arg = info(kind).defaultArg;
        for (const State& st : m_states)
            if (st.spec.kind == kind && st.pending)
                arg = st.spec.arg;
        return arg;
    };

    if (sentences.empty())
        return {};  // nothing to carry a fault; due faults wait for the next fix

    // Faults of the receiver: edit the fields, keep the checksum right.
    if (take(FaultKind::NoFix)) {
        for (std::string& s : sentences) {
            std::vector<std::string> f = sentenceFields(s);
            if (isAddress(f, "RMC") && f.size() > 2) {
                f[2] = "V";
                if (f.size() > 12)
                    f[12] = "N";
            } else if (isAddress(f, "GGA") && f.size() > 7) {
                f[6] = "0";
                f[7] = "00";
            } else if (isAddress(f, "GSA") && f.size() > 14) {
                f[2] = "1";
                for (std::size_t i = 3; i <= 14; ++i)
                    f[i].clear();
            } else {
                continue;
            }
            s = joinSentence(f);
        }
        clear(FaultKind::NoFix);
        report(t, FaultKind::NoFix, "");
    }
    // Empties latitude, its hemisphere, longitude and its hemisphere: fields 3 to 6 of RMC, 2 to 5
    // of GGA. Other types keep first at 0 and are skipped.
    if (take(FaultKind::EmptyPosition)) {
        for (std::string& s : sentences) {
            std::vector<std::string> f = sentenceFields(s);
            std::size_t first = 0;
            if (isAddress(f, "RMC"))
                first = 3;
            else if (isAddress(f, "GGA"))
                first = 2;
            if (first == 0 || f.size() < first + 4)
                continue;
            for (std::size_t i = first; i < first + 4; ++i)
                f[i].clear();
            s = joinSentence(f);
        }
        clear(FaultKind::EmptyPosition);
        report(t, FaultKind::EmptyPosition, "");
    }
    // Appends numbered fields until the last index equals the argument. Under long=45, an RMC with
    // 13 fields after its address gets "14" to "45" and is reported as 45 fields.
    if (take(FaultKind::LongSentence)) {
        const int fields = argOf(FaultKind::LongSentence);
        std::vector<std::string> f = sentenceFields(sentences[target]);
        // Fields count from 1 after the address.
        for (int i = static_cast<int>(f.size()); i <= fields; ++i)
            f.push_back(std::to_string(i));
        sentences[target] = joinSentence(f);
        clear(FaultKind::LongSentence);
        report(t, FaultKind::LongSentence, address(sentences[target]) + " " + std::to_string(f.size() - 1) + " fields");
    }

    // Faults of the text on the line.
    std::vector<std::string> ends(sentences.size(), "\r\n");
    // The XOR mask runs from 1 to 255 and is never 0, so the sent value always differs from the
    // right one. The fault is spent even when the target has no two-character checksum.
    if (take(FaultKind::BadChecksum)) {
        std::string& s = sentences[target];
        const auto star = s.rfind('*');
        if (star != std::string::npos && star + 3 == s.size()) {
            const unsigned right = std::stoul(s.substr(star + 1), nullptr, 16);
            const unsigned wrong = right ^ (1u + static_cast<unsigned>(uniform() * 255.0));
            s.replace(star + 1, 2, hex2(wrong));
            report(t, FaultKind::BadChecksum, address(s) + " " + hex2(right) + " sent as " + hex2(wrong));
        }
        clear(FaultKind::BadChecksum);
    }
    // Lowers only the first sentence whose checksum has a letter, so "*4A" becomes "*4a". If no
    // sentence has one, the spec stays pending.
    if (take(FaultKind::LowerCase)) {
        // The RMC first, then the others in order.
        std::vector<std::size_t> order{target};
        for (std::size_t i = 0; i < sentences.size(); ++i)
            if (i != target)
                order.push_back(i);
        for (std::size_t i : order) {
            if (!hasHexLetter(sentences[i]))
                continue;
            std::string& s = sentences[i];
            for (std::size_t c = s.rfind('*') + 1; c < s.size(); ++c)
                if (s[c] >= 'A' && s[c] <= 'F')
                    s[c] = static_cast<char>(s[c] - 'A' + 'a');
            report(t, FaultKind::LowerCase, address(s) + " " + s.substr(s.rfind('*') + 1));
            clear(FaultKind::LowerCase);
            break;
        }
    }
    if (take(FaultKind::NoCrLf)) {
        // With no end, the next sentence follows this checksum directly.
        ends[target].clear();
        clear(FaultKind::NoCrLf);
        report(t, FaultKind::NoCrLf, address(sentences[target]));
    }

    // Starts with one chunk that has no pause; noise goes in front of the sentences.
    std::vector<Chunk> chunks(1);
    if (take(FaultKind::Noise)) {
        const int n = argOf(FaultKind::Noise);
        std::string noise(static_cast<std::size_t>(n), '\0');
        for (char& c : noise)
            c = static_cast<char>(m_rng() & 0xFF);
        chunks.back().bytes += noise;
        clear(FaultKind::Noise);
        report(t, FaultKind::Noise, std::to_string(n) + " bytes");
    }
    int splitPause = 0;
    std::size_t splitAt = 0;
    if (take(FaultKind::Split)) {
        splitPause = argOf(FaultKind::Split);
        const std::size_t len = sentences[target].size() + ends[target].size();
        // The cut falls between byte 1 and byte len-1 of the target's text, line end included.
        // With len 70 the cut is 1 to 69, so neither half is empty.
        splitAt = 1 + static_cast<std::size_t>(uniform() * static_cast<double>(len - 1));
        clear(FaultKind::Split);
        report(t, FaultKind::Split,
               address(sentences[target]) + " after byte " + std::to_string(splitAt) + ", " +
                   std::to_string(splitPause) + " ms");
    }
    for (std::size_t i = 0; i < sentences.size(); ++i) {
        const std::string text = sentences[i] + ends[i];
        // The second half opens a new chunk with the pause. Every later sentence then goes into
        // that chunk too.
        if (i == target && splitPause > 0) {
            chunks.back().bytes += text.substr(0, splitAt);
            chunks.push_back({text.substr(splitAt), splitPause});
        } else {
            chunks.back().bytes += text;
        }
    }
    return chunks;
}

}  // namespace kv::sim
