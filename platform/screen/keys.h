// The console's unechoed key read, as DOS gives it: one byte per read,
// 0 to 255. A key without a character arrives as 0 and then, at the next
// read, its PC scan code.
#pragma once

struct key_source {
    virtual ~key_source() = default;
    // Blocks until a byte is there.
    virtual int next_byte() = 0;
    // The next byte when one is typed already, -1 otherwise: never waits
    // for a key, only for the rest of a key's sequence begun.
    virtual int typed_byte() { return -1; }
    // Drops the bytes already typed ahead.
    virtual void discard_typeahead() {}
    virtual void beep() {}
};

void set_key_source(key_source* source);

// Shows the active screen, then waits for and returns the next byte.
int con_getch();
void con_flush_keys();
// A key typed ahead while the program works, -1 when there is none; the
// screen is not redrawn for it.
int con_key_typed();
void con_beep();
