// Frame-number placeholders in file names.
//
// A pattern names the frames of a sequence with one or more placeholders, all standing for the
// same frame number:
//   printf form  "%" ["0"] [width] one of d D i I (signed) or u U (unsigned); "%%" is no
//                placeholder and stays as it is
//   tag form     "<frame" ["0"] [width] ">"
//   hash form    a run of '#', zero-padded to the run's length
// Widths above 12 count as 12. Placeholders in the directory part of a pattern are never
// replaced (though they are detected).
#pragma once

#include <climits>

#include "foundations/CharString.h"

// The frame value that stands for "no frame number": formatting puts a replacement text in
// place of each placeholder, frameNumberOfFile returns it for a name without a number.
constexpr int kNoFrameNumber = INT_MAX;
// The frame value that formats every placeholder to "".
constexpr int kNoFrameValue = INT_MIN;

// True when the text holds a placeholder anywhere; false for null or "".
bool hasFramePattern(const char* text);

// The pattern with every placeholder after its directory part replaced by the formatted frame
// number, or by `text` (cut to 15 characters) when frame is kNoFrameNumber. "" for null.
CharString formatFramePattern(const char* pattern, int frame, const char* text);

// The text of one placeholder: at least `width` characters (a width <= 0 adds none), padded
// with '0' after the sign or with spaces before it; `isUnsigned` formats the value as a 32-bit
// unsigned number. kNoFrameValue gives "".
CharString formatFrameNumber(int value, int width, bool zeroPad, bool isUnsigned);

// The last run of digits before the extension of the file name (with a '-' just before it as
// its sign), or kNoFrameNumber when the name has none or the number does not fit 32 bits.
int frameNumberOfFile(const char* name);
