#pragma once
/* kvLib: the suite's shared library. C linkage, exported by name. */
#ifdef __cplusplus
extern "C" {
#endif

/* Appends one line to logFile.txt in the current directory. The message is
   an 8-bit (Windows-1251) text, written byte for byte. Returns 0 when the line
   is on disk, non-zero on an input/output failure (the file unchanged). */
int WriteLog(const char* message);

/* A background picture: the current directory's _imgs/fon/AN2/<n>.bmp for a
   random n from 0 to 9 when it exists, else _imgs/fon/Empty.bmp when that
   exists, else "". The text belongs to the library and stays valid until
   the next call. Never null. */
const char* GetFonPath(void);

#ifdef __cplusplus
}
#endif
