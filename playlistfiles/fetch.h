#pragma once

// Copies the resource at address into localPath over HTTP; 0 when the body was copied
// completely, 1 otherwise. Reports each step as a status notice (200 to 206). A call made
// while another fetch runs (from a status handler) returns 1 at once and reports nothing.
int FetchToFile(const char* address, const char* localPath);
// True while a FetchToFile call is running.
bool FetchRunning();
