/* Loads libkvlib.so the way a foreign program would (dlopen, by name) and
   checks both exports in a fresh folder. Usage: kvlib_dlopen <path-to-lib> */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

/* Counts failed checks. main returns 1 if any failed. */
static int failures = 0;
/* CHECK records a failure and carries on. The do-while(0) wrapper makes the macro a single
   statement inside if and else. */
#define CHECK(cond, what) do { if (!(cond)) { fprintf(stderr, "FAIL: %s\n", what); ++failures; } } while (0)

/* Returns the number of bytes read, at most cap, or -1 if the file cannot be opened. It does not
   add a terminator. */
static long readFile(const char* path, char* buf, long cap)
{
    FILE* f = fopen(path, "rb");
    if (!f)
        return -1;
    long n = (long)fread(buf, 1, (size_t)cap, f);
    fclose(f);
    return n;
}

static int endsWith(const char* s, const char* tail)
{
    size_t a = strlen(s), b = strlen(tail);
    return a >= b && strcmp(s + a - b, tail) == 0;
}

/* Creates an empty file, or truncates one that exists. */
static void touch(const char* path)
{
    FILE* f = fopen(path, "wb");
    if (f)
        fclose(f);
}

int main(int argc, char** argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: %s libkvlib.so\n", argv[0]);
        return 2;
    }
    char lib[4096];
    /* The library path is made absolute before the chdir below, because a relative path would no
       longer resolve afterwards. */
    if (!realpath(argv[1], lib))
        return 2;
    char dir[] = "/tmp/kvlib-test-XXXXXX";
    /* mkdtemp replaces the XXXXXX in place. The library's relative files, logFile.txt and _imgs,
       then land in this fresh folder. */
    if (!mkdtemp(dir) || chdir(dir) != 0)
        return 2;

    /* RTLD_NOW resolves every symbol at load time, so a missing dependency fails here and not at
       the first call. */
    void* h = dlopen(lib, RTLD_NOW | RTLD_LOCAL);
    CHECK(h != NULL, "dlopen");
    if (!h) {
        fprintf(stderr, "%s\n", dlerror());
        return 1;
    }
    int (*WriteLog)(const char*) = (int (*)(const char*))dlsym(h, "WriteLog");
    const char* (*GetFonPath)(void) = (const char* (*)(void))dlsym(h, "GetFonPath");
    CHECK(WriteLog && GetFonPath, "both exports found by name");
    if (!WriteLog || !GetFonPath)
        return 1;

    /* Two lines: the file is created, then appended to; the message is byte for byte. */
    CHECK(WriteLog("\xCF\xEE\xF0\xF2 COM4 4800") == 0, "first WriteLog");
    CHECK(WriteLog("say \"hi\"") == 0, "second WriteLog");
    char buf[512];
    /* One byte is left free so that buf can be terminated. */
    long n = readFile("logFile.txt", buf, sizeof buf - 1);
    CHECK(n > 0, "log written");
    if (n > 0) {
        buf[n] = 0;
        /* dd.mm.yyyy,h:mm:ss,"..."; CR LF */
        CHECK(buf[2] == '.' && buf[5] == '.' && buf[10] == ',', "date dd.mm.yyyy then a comma");
        char* first = strstr(buf, ",\"\xCF\xEE\xF0\xF2 COM4 4800\";\r\n");
        /* The inner quotes are expected exactly as passed, with no escaping added. */
        char* second = strstr(buf, ",\"say \"hi\"\";\r\n");
        CHECK(first != NULL, "first line's message, quote and semicolon, CR LF");
        CHECK(second != NULL && second > first, "second line after the first");
        CHECK(endsWith(buf, "\";\r\n"), "file ends with the line end");
    }

    /* Background picture: nothing, then the fallback, then the drawn one. */
    CHECK(GetFonPath() != NULL && GetFonPath()[0] == 0, "no pictures: empty text");
    mkdir("_imgs", 0755);
    mkdir("_imgs/fon", 0755);
    touch("_imgs/fon/Empty.bmp");
    CHECK(endsWith(GetFonPath(), "/_imgs/fon/Empty.bmp"), "fallback picture");
    mkdir("_imgs/fon/AN2", 0755);
    /* Ten pictures, 0.bmp to 9.bmp, are placed in AN2. Any one of them counts as the drawn
       picture. */
    for (int i = 0; i < 10; ++i) {
        char p[64];
        snprintf(p, sizeof p, "_imgs/fon/AN2/%d.bmp", i);
        touch(p);
    }
    const char* drawn = GetFonPath();
    CHECK(strstr(drawn, "/_imgs/fon/AN2/") != NULL && endsWith(drawn, ".bmp"), "drawn picture");

    /* A log that cannot be opened reports an error. */
    unlink("logFile.txt");
    /* A directory named logFile.txt makes the log impossible to open as a file. */
    mkdir("logFile.txt", 0755);
    CHECK(WriteLog("lost") != 0, "failed write reported");

    dlclose(h);
    printf("%d failed\n", failures);
    return failures ? 1 : 0;
}
