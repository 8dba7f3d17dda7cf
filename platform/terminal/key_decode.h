// Turns the bytes a terminal sends for keystrokes into the bytes the DOS
// unechoed key read gives: one byte per key with a character, and 0 followed
// by the PC scan code for a key without one. No I/O here: the key reader
// feeds what it read and flushes when the input has gone quiet in the middle
// of a sequence (a lone Esc looks exactly like the start of one).
#pragma once

constexpr int key_queue_size = 256;

// The DOS bytes decoded and not yet read, oldest first. A byte pushed onto
// a full queue is lost, as a keystroke is when the PC's key buffer is full.
struct key_queue {
    unsigned char bytes[key_queue_size];
    int head;
    int count;
};

void key_queue_clear(key_queue* queue);
void key_queue_push(key_queue* queue, unsigned char byte);
// The oldest byte, or -1 when the queue is empty.
int key_queue_pop(key_queue* queue);

// Room for the parameters of a control sequence; the sequences of keys need
// a handful, anything longer is not a key and is dropped whole.
constexpr int key_param_max = 16;

// The sequences that the terminal's description says its keys send, each
// with the PC scan code of its key. They come before the decoder's own
// table, which knows the common terminals and what descriptions leave out
// (Alt, modifiers, the other mode of the cursor keys).
constexpr int key_sequence_max = 16;
constexpr int key_sequence_count_max = 64;

struct key_sequence {
    unsigned char bytes[key_sequence_max];
    int length;
    unsigned char scan;
};

struct key_sequence_table {
    key_sequence entries[key_sequence_count_max];
    int count;
};

// Adds a sequence; one that does not begin with Esc, is a lone Esc, is too
// long or comes when the table is full is left out (a key sending a single
// byte is read as that byte anyway).
void key_table_add(key_sequence_table* table, const char* bytes, unsigned char scan);

// A terminal description's name of a key (as tigetstr() takes it) and the
// PC scan code it stands for.
struct described_key {
    const char* capability;
    unsigned char scan;
};
extern const described_key described_keys[];
extern const int described_key_count;

// A zero-initialised decoder is ready for input and has no table of the
// terminal's sequences.
struct key_decoder {
    int state;
    unsigned char params[key_param_max];
    int param_count;
    bool params_overflowed;
    unsigned long utf8_code;
    int utf8_missing;
    const key_sequence_table* terminal_sequences;  // or null
    // The bytes from an Esc on while they may still be one of those.
    unsigned char held[key_sequence_max];
    int held_count;
};

// Forgets any begun sequence; the table of the terminal's sequences stays.
void key_decoder_reset(key_decoder* decoder);
void key_decoder_use_table(key_decoder* decoder, const key_sequence_table* table);
// Decodes n raw bytes, one read of the terminal, appending the DOS bytes of
// each complete key to out. A sequence cut short at the end of the bytes is
// kept for the next call. Esc with a character is Alt with it only within
// one read, as a terminal sends it: an Esc that ends a read and is followed
// in the next by anything but the rest of a sequence was the Esc key.
void key_feed(key_decoder* decoder, const unsigned char* bytes, int n, key_queue* out);
// True while the decoder holds the start of a sequence.
bool key_pending(const key_decoder* decoder);
// For input that went quiet in the middle of a sequence: a lone Esc becomes
// 27, Esc with '[' or 'O' becomes that Alt key, anything else is dropped.
// (Esc and a letter needs no flush: it is Alt with the letter at once.)
void key_flush_pending(key_decoder* decoder, key_queue* out);
