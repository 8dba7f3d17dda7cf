// Unix names on a FAT diskette. A name that is 8.3 in ASCII takes one
// directory entry, its case kept by the entry's lower-case flags where
// each of its two parts is in one case. Any other name is a long name:
// VFAT long entries hold it in UTF-16, 13 characters an entry, beside an
// 8.3 alias that DOS sees. Some names no diskette can hold at all.
#pragma once

#include <functional>
#include <string>

enum name_kind {
    name_short,       // 8.3 in ASCII, whatever its case, with no apostrophe
    name_long,        // kept whole in long entries, with an alias
    name_unholdable,  // no FAT diskette takes it
};

// What the name is; for a name no diskette takes, `why` says why in a few
// words ("holds a control character"). Refused: bytes that are not
// UTF-8, control characters, any of \ / : * ? " < > |, more than 255
// UTF-16 characters, nothing but dots and blanks, a dot or a blank at the
// end (FAT drops them, so the name would change), and Unicode's
// non-characters (U+FFFF is the padding of long entries). The DOS device
// names (dos_device_name) are names of either kind here: the copy refuses
// them, and the run names them up front with a reason of their own.
name_kind classify_name(const char* name, std::string* why);
// The same, but a name whose only fault is bytes that are not UTF-8 (one
// from an old Latin-1 disk) is a long name: under its alias alone, which
// has "_" for each such byte, a diskette holds it.
name_kind classify_name_of_any_bytes(const char* name, std::string* why);
// Whether a character of UTF-8 starts at `at`; its length in *length (1
// for a byte that starts none).
bool utf8_character_at(const std::string& text, size_t at, size_t* length);

// The UTF-16 characters of a UTF-8 name (two for a character beyond the
// first 65536); each byte that is not UTF-8 counts as one.
int utf16_length(const std::string& name);

// Whether a part of the 8.3 name (before or after its dot) mixes capitals
// and small letters ("Makefile", "Xcode.rst"): the lower-case flags keep
// only a part wholly in one case ("readme.txt", "lower.TXT"), so such a
// name keeps its case only in a long entry beside its own capitals.
bool mixed_case_name(const char* name);

// Root-directory entries a long name takes: its 8.3 alias and one long
// entry per 13 UTF-16 characters.
int long_name_entries(const std::string& name);

// The name in capitals, for telling whether two names are one on FAT,
// which does not tell case apart (accented letters included).
std::string folded_name(const std::string& name);

// The name with every UTF-16 character outside ASCII replaced by `stand`:
// what mtools is given for a name it cannot be trusted to write, since it
// turns such characters into an 8.3 name of the code page, loses some and
// writes no long entry for others.
std::string ascii_stand_in(const std::string& name, char stand);

// What mtools is given for a long name: ascii_stand_in, and where the
// base of its alias would end in a "~" (with no digit after it, which
// mtools numbers wrongly, writing a broken entry), every "~" as `stand`
// too. Where this is not the name itself, mtools writes the long entries
// of the stand-in, and the name's own characters are put in them after.
std::string mtools_stand_in(const std::string& name, char stand);

// The 8.3 alias of a long name, as mtools makes it from mtools_stand_in:
// the characters of the first eight before the last dot and the first
// three after it, blanks and dots dropped, + , ; = [ ] and characters
// outside ASCII as "_", in capitals, then "~1" after at most six of them,
// counting up ("~2", ..., "~10" after five) while `taken` says the alias
// is in use. A base that ends in a "~" alone has each "~" as "_".
std::string short_alias(const std::string& name, const std::function<bool(const std::string&)>& taken);

// The name as UTF-16, for writing long entries; empty when it is not UTF-8.
std::u16string utf16_of(const std::string& name);
// And back: the UTF-8 of UTF-16 units, a pair of surrogates as the one
// character it stands for.
std::string utf8_of(const std::u16string& units);

// The characters of a UTF-8 text; each byte that is not UTF-8 becomes
// U+FFFD.
std::u32string unicode_of(const std::string& text);
