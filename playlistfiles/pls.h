#pragma once

// 0 when at least one entry was added, 1 otherwise. Also reads an address.
int ReadPLS(const char* name);
void WritePLS(const char* name);
