// File names and wildcard patterns the way the DOS directory search sees
// them: an 8.3 form of at most 8 characters, a dot and at most 3, with the
// wildcards working inside each of the two parts on their own.
#pragma once

#include <string>

// True when the name can stand on a DOS diskette exactly as it is: a base
// of 1 to 8 characters, optionally a dot and an extension of 1 to 3, and no
// character that the FAT directory refuses (control characters, the blank,
// " * + , / : ; < = > ? [ \ ] |). Lower-case letters are accepted: the name
// keeps its case here and the diskette side folds it.
//
// Two choices that the Unix side forces: a trailing dot ("NAME.") is not
// valid, because DOS stores that name as "NAME" and it would then stand for
// a different file of this directory; and bytes above 127 are not valid,
// because a Unix name is text in the locale's encoding (mostly UTF-8) with
// no certain form in the diskette's single-byte code page.
bool dos_name_valid(const char* name);

// The name as a diskette's directory holds it: the same 8.3 name in
// capitals. False for a name that dos_name_valid() refuses. A name that
// fits 8.3 in capitals gets a plain directory entry and no long-name
// entries, which would take root directory slots a diskette has few of.
bool dos_name_in_capitals(const char* name, std::string* dos);

// A name of one entry of a directory: not empty, not "." or "..", and no
// "/" or "\\" in it, so that it cannot reach a file anywhere else.
bool plain_name(const char* name);

// True for the names of DOS devices (NUL, AUX, CON, PRN, COM1 to COM9 and
// LPT1 to LPT9, any case, with or without an extension): DOS reads them as
// the device, so no diskette can hold a file of that name.
bool dos_device_name(const char* name);

// True when the name matches the pattern by the DOS rules. Both are taken in
// 8.3 form: split at the dot (the name at its last dot), each part cut to 8
// and 3 characters. A pattern without a dot has an empty extension, so "*"
// finds only names without one, while "*.*" finds every name. Within a part
// "*" matches the rest of that part (characters after it are ignored), "?"
// matches any one character or none at the end of the part, and every other
// character matches itself regardless of case. An empty pattern, or one
// with more than one dot, matches nothing.
//
// Names that are not valid 8.3 names are matched through the same cut form,
// so that a search can tell how many such files a pattern passed over.
bool dos_match(const char* pattern, const char* name);
