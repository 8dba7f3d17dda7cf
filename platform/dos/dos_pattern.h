// File names and wildcard patterns the way the DOS directory search sees
// them: a name and an extension, an 8.3 name of at most 8 characters, a
// dot and at most 3, with the wildcards working inside each of the two
// parts on their own.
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

// True when the name matches the pattern, by one rule for 8.3 and long
// names alike. Both are split at their last dot into a name and an
// extension, as DOS splits an 8.3 name; without a dot the extension is
// empty, so "*" finds only names without one, "*.zip" every name whose
// last extension is zip, and "*.*" every name. Each part of the pattern
// matches the same part of the name: "*" any run of characters, none
// included, "?" any one character or none at the end of the part, and
// every other character itself regardless of case (accented letters too).
// A dot in a part is a character like any other ("*.tar.gz" finds
// "linux-1.0.tar.gz"). An empty pattern matches nothing.
//
// Names that no diskette can hold are matched by the same rule, so that a
// search can tell how many such files a pattern passed over.
bool dos_match(const char* pattern, const char* name);
