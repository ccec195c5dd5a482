#pragma once

// 0 when at least one counted entry was added, 1 otherwise. Also reads an address.
int ReadM3U(const char* name);
// 0 when written, -1 when the file cannot be written (an existing file is then kept).
int WriteM3U(const char* name);
