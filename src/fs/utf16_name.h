#pragma once
// Names stored on disk as UTF-16 code units, turned into the UTF-8 text the
// records hold: appendUtf8 and utf16ToUtf8, defined with the FAT name codecs.

#include "fs/fat/text_codecs.h"
