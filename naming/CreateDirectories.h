// Making the directories a file is to be written in.
#pragma once

// Makes every missing directory level of `path`; true when the directory exists afterwards
// (an empty path names the current directory and needs nothing).
bool createDirectories(const char* path);
