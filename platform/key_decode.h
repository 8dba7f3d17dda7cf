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

// A zero-initialised decoder is ready for input.
struct key_decoder {
    int state;
    unsigned char params[key_param_max];
    int param_count;
    bool params_overflowed;
    unsigned long utf8_code;
    int utf8_missing;
};

void key_decoder_reset(key_decoder* decoder);
// Decodes n raw bytes, appending the DOS bytes of each complete key to out.
// A sequence cut short at the end of the bytes is kept for the next call.
void key_feed(key_decoder* decoder, const unsigned char* bytes, int n, key_queue* out);
// True while the decoder holds the start of a sequence.
bool key_pending(const key_decoder* decoder);
// For input that went quiet in the middle of a sequence: a lone Esc becomes
// 27, Esc with '[' or 'O' becomes that Alt key, anything else is dropped.
// (Esc and a letter needs no flush: it is Alt with the letter at once.)
void key_flush_pending(key_decoder* decoder, key_queue* out);
