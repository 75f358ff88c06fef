#pragma once

#include "text/TextCodec.h"

// The code page in which the program encodes and decodes all text of a connection whose
// character set (the lc_ctype value) is `characterSet`. NONE, "None", an empty name and names
// that denote no 8-bit or UTF-8 encoding use the system's 8-bit code page.
TextCodec codecForCharacterSet(const QString& characterSet, const TextCodec& systemCodec);
