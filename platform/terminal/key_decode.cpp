#include "platform/terminal/key_decode.h"

#include <cstring>

#include "platform/screen/scan_codes.h"
#include "platform/terminal/cp437.h"

namespace {

enum decode_state {
    in_ground = 0,  // between keys
    in_escape,      // after Esc
    in_csi,         // after Esc [
    in_csi_linux,   // after Esc [ [, the linux console's F1 to F5
    in_ss3,         // after Esc O
    in_utf8,        // inside a multi-byte character
};

constexpr unsigned char esc = 0x1B;


// Alt with a letter gives the scan code of the letter's key: the PC numbers
// its keys row by row, so the codes follow the keyboard, not the alphabet.
const unsigned char alt_letter_scan[26] = {
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,  // A-M
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,  // N-Z
};

struct alt_punctuation {
    unsigned char ch;
    unsigned char scan;
};
const alt_punctuation alt_punctuation_scan[] = {
    {'-', 0x82}, {'=', 0x83}, {'[', 0x1A}, {']', 0x1B}, {';', 0x27}, {'\'', 0x28},
    {'`', 0x29}, {'\\', 0x2B}, {',', 0x33}, {'.', 0x34}, {'/', 0x35},
};

void put_scan(key_queue* out, unsigned char scan) {
    key_queue_push(out, 0);
    key_queue_push(out, scan);
}

// The PC scan code of Alt with a printable character, 0 when it has none.
unsigned char alt_scan(unsigned char ch) {
    if (ch >= 'a' && ch <= 'z')
        return alt_letter_scan[ch - 'a'];
    if (ch >= 'A' && ch <= 'Z')
        return alt_letter_scan[ch - 'A'];
    if (ch >= '1' && ch <= '9')
        return static_cast<unsigned char>(scan_alt_1 + (ch - '1'));
    if (ch == '0')
        return scan_alt_0;
    for (const auto& entry : alt_punctuation_scan)
        if (entry.ch == ch)
            return entry.scan;
    return 0;
}

// The key of a sequence that ends in a letter: cursor keys and F1 to F4.
unsigned char cursor_key_scan(unsigned char final) {
    switch (final) {
    case 'A': return scan_up;
    case 'B': return scan_down;
    case 'C': return scan_right;
    case 'D': return scan_left;
    case 'H': return scan_home;
    case 'F': return scan_end;
    case 'P': return scan_f1;
    case 'Q': return scan_f1 + 1;
    case 'R': return scan_f1 + 2;
    case 'S': return scan_f1 + 3;
    default: return 0;
    }
}

// The key of a sequence "Esc [ n ~" (and rxvt's "^", "$" and "@" endings
// for the same keys with Ctrl, Shift or both).
unsigned char numbered_key_scan(int n) {
    switch (n) {
    case 1: return scan_home;
    case 2: return scan_insert;
    case 3: return scan_delete;
    case 4: return scan_end;
    case 5: return scan_page_up;
    case 6: return scan_page_down;
    case 7: return scan_home;
    case 8: return scan_end;
    case 23: return scan_f11;
    case 24: return scan_f12;
    default: break;
    }
    if (n >= 11 && n <= 15)
        return static_cast<unsigned char>(scan_f1 + (n - 11));
    if (n >= 17 && n <= 21)
        return static_cast<unsigned char>(scan_f6 + (n - 17));
    return 0;
}

// The numbers of a sequence's parameters: the first (the key of a numbered
// sequence) and the last (the modifier of a lettered one). Anything but
// digits and semicolons is a sequence that is not a key.
struct sequence_numbers {
    bool valid;
    int count;
    int first;
    int last;
};

sequence_numbers read_numbers(const key_decoder* decoder) {
    sequence_numbers numbers = {!decoder->params_overflowed, 0, 0, 0};
    int value = 0;
    bool in_number = false;
    for (int i = 0; i < decoder->param_count && numbers.valid; ++i) {
        unsigned char ch = decoder->params[i];
        if (ch >= '0' && ch <= '9') {
            if (value < 10000)
                value = value * 10 + (ch - '0');
            in_number = true;
        } else if (ch == ';') {
            numbers.first = numbers.count == 0 ? value : numbers.first;
            numbers.last = value;
            ++numbers.count;
            value = 0;
            in_number = false;
        } else {
            numbers.valid = false;
        }
    }
    if (in_number || numbers.count > 0) {
        numbers.first = numbers.count == 0 ? value : numbers.first;
        numbers.last = value;
        ++numbers.count;
    }
    return numbers;
}

// xterm's modifier parameter is 1 plus a bit set: 1 Shift, 2 Alt, 4 Ctrl.
bool has_ctrl(const sequence_numbers& numbers) {
    return numbers.count > 0 && numbers.last > 1 && ((numbers.last - 1) & 4);
}

// Cursor keys and F1 to F4 keep their key under any modifier, except that
// Ctrl+Left and Ctrl+Right have codes of their own.
void put_lettered_key(unsigned char final, const sequence_numbers& numbers, key_queue* out) {
    unsigned char scan = cursor_key_scan(final);
    if (!scan)
        return;
    if (has_ctrl(numbers) && scan == scan_left)
        scan = scan_ctrl_left;
    if (has_ctrl(numbers) && scan == scan_right)
        scan = scan_ctrl_right;
    put_scan(out, scan);
}

void put_csi_key(const key_decoder* decoder, unsigned char final, key_queue* out) {
    sequence_numbers numbers = read_numbers(decoder);
    if (!numbers.valid)
        return;
    if (final == '~' || final == '^' || final == '$' || final == '@') {
        unsigned char scan = numbered_key_scan(numbers.first);
        if (scan)
            put_scan(out, scan);
    } else if (final == 'Z') {
        put_scan(out, scan_back_tab);
    } else if (final >= 'a' && final <= 'd') {
        put_lettered_key(final - 'a' + 'A', {true, 0, 0, 0}, out);  // rxvt's Shift+arrows
    } else {
        put_lettered_key(final, numbers, out);
    }
}

// The keypad in application mode, for terminals left in it: Esc O p to y are
// the digits, Esc O M is Enter, and the rest the operators.
unsigned char keypad_char(unsigned char final) {
    if (final >= 'p' && final <= 'y')
        return static_cast<unsigned char>('0' + (final - 'p'));
    switch (final) {
    case 'M': return 13;
    case 'j': return '*';
    case 'k': return '+';
    case 'l': return ',';
    case 'm': return '-';
    case 'n': return '.';
    case 'o': return '/';
    case 'X': return '=';
    default: return 0;
    }
}

void put_ss3_key(const key_decoder* decoder, unsigned char final, key_queue* out) {
    sequence_numbers numbers = read_numbers(decoder);
    if (!numbers.valid)
        return;
    // rxvt sends Ctrl+arrows as Esc O a to d.
    if (final == 'c')
        put_scan(out, scan_ctrl_right);
    else if (final == 'd')
        put_scan(out, scan_ctrl_left);
    else if (final == 'a' || final == 'b')
        put_lettered_key(final - 'a' + 'A', {true, 0, 0, 0}, out);
    else if (keypad_char(final))
        key_queue_push(out, keypad_char(final));
    else
        put_lettered_key(final, numbers, out);
}

void start_sequence(key_decoder* decoder, int state) {
    decoder->state = state;
    decoder->param_count = 0;
    decoder->params_overflowed = false;
}

void add_param(key_decoder* decoder, unsigned char ch) {
    if (decoder->param_count < key_param_max)
        decoder->params[decoder->param_count++] = ch;
    else
        decoder->params_overflowed = true;
}

void feed_byte(key_decoder* decoder, unsigned char ch, key_queue* out);

// A byte that cannot go on the sequence under way: the sequence is dropped
// and the byte counts on its own (a new Esc starts a new sequence).
void abandon_sequence(key_decoder* decoder, unsigned char ch, key_queue* out) {
    decoder->state = in_ground;
    feed_byte(decoder, ch, out);
}

void put_unicode(unsigned long code, key_queue* out) {
    int ch = cp437_from_unicode(code);
    // Only the characters above ASCII: the PC glyphs of the control range
    // (an arrow is 27) must not turn typed text into control keys.
    if (ch >= 0x80)
        key_queue_push(out, static_cast<unsigned char>(ch));
}

void start_utf8(key_decoder* decoder, unsigned char ch) {
    int missing = 0;
    unsigned long code = 0;
    if (ch >= 0xC2 && ch <= 0xDF) {
        missing = 1;
        code = ch & 0x1F;
    } else if (ch >= 0xE0 && ch <= 0xEF) {
        missing = 2;
        code = ch & 0x0F;
    } else if (ch >= 0xF0 && ch <= 0xF4) {
        missing = 3;
        code = ch & 0x07;
    }
    if (!missing)
        return;  // a stray continuation byte or no UTF-8 lead at all
    decoder->state = in_utf8;
    decoder->utf8_code = code;
    decoder->utf8_missing = missing;
}

void ground_byte(key_decoder* decoder, unsigned char ch, key_queue* out) {
    if (ch == esc)
        decoder->state = in_escape;
    else if (ch >= 0x80)
        start_utf8(decoder, ch);
    else if (ch == 0x7F)
        key_queue_push(out, 8);  // what terminals send for Backspace
    else if (ch == 0)
        put_scan(out, scan_ctrl_at);
    else
        key_queue_push(out, ch);
}

void escape_byte(key_decoder* decoder, unsigned char ch, key_queue* out) {
    if (ch == '[') {
        start_sequence(decoder, in_csi);
    } else if (ch == 'O') {
        start_sequence(decoder, in_ss3);
    } else if (ch == esc) {
        key_queue_push(out, 27);  // Esc pressed twice: the second may start a sequence
    } else if (ch < 0x20 || ch >= 0x7F) {
        key_queue_push(out, 27);
        abandon_sequence(decoder, ch, out);
    } else {
        // Alt with a printable character; one the PC has no code for is lost.
        if (alt_scan(ch))
            put_scan(out, alt_scan(ch));
        decoder->state = in_ground;
    }
}

bool is_param_byte(unsigned char ch) {
    return ch >= 0x30 && ch <= 0x3F;
}

bool is_final_byte(unsigned char ch) {
    return ch >= 0x40 && ch <= 0x7E;
}

void csi_byte(key_decoder* decoder, unsigned char ch, key_queue* out) {
    if (ch == '[' && decoder->param_count == 0 && !decoder->params_overflowed) {
        decoder->state = in_csi_linux;
    } else if (is_param_byte(ch)) {
        add_param(decoder, ch);
    } else if (is_final_byte(ch) || ch == '$') {
        put_csi_key(decoder, ch, out);
        decoder->state = in_ground;
    } else if (ch >= 0x20 && ch <= 0x2F) {
        decoder->params_overflowed = true;  // an intermediate byte: no key has one
    } else {
        abandon_sequence(decoder, ch, out);
    }
}

void csi_linux_byte(key_decoder* decoder, unsigned char ch, key_queue* out) {
    if (!is_final_byte(ch)) {
        abandon_sequence(decoder, ch, out);
        return;
    }
    if (ch >= 'A' && ch <= 'E')
        put_scan(out, static_cast<unsigned char>(scan_f1 + (ch - 'A')));
    decoder->state = in_ground;
}

void ss3_byte(key_decoder* decoder, unsigned char ch, key_queue* out) {
    if (is_param_byte(ch)) {
        add_param(decoder, ch);
    } else if (is_final_byte(ch)) {
        put_ss3_key(decoder, ch, out);
        decoder->state = in_ground;
    } else {
        abandon_sequence(decoder, ch, out);
    }
}

void utf8_byte(key_decoder* decoder, unsigned char ch, key_queue* out) {
    if ((ch & 0xC0) != 0x80) {
        abandon_sequence(decoder, ch, out);
        return;
    }
    decoder->utf8_code = (decoder->utf8_code << 6) | (ch & 0x3F);
    if (--decoder->utf8_missing == 0) {
        put_unicode(decoder->utf8_code, out);
        decoder->state = in_ground;
    }
}

void feed_byte(key_decoder* decoder, unsigned char ch, key_queue* out) {
    switch (decoder->state) {
    case in_escape: escape_byte(decoder, ch, out); break;
    case in_csi: csi_byte(decoder, ch, out); break;
    case in_csi_linux: csi_linux_byte(decoder, ch, out); break;
    case in_ss3: ss3_byte(decoder, ch, out); break;
    case in_utf8: utf8_byte(decoder, ch, out); break;
    default: ground_byte(decoder, ch, out); break;
    }
}


// --- the terminal's own sequences ---------------------------------------------

struct table_match {
    bool prefix;  // some sequence begins with the bytes (or is them)
    bool exact;   // one of them is the bytes
    unsigned char scan;
};

table_match match_table(const key_sequence_table* table, const unsigned char* bytes, int n) {
    table_match match = {false, false, 0};
    for (int i = 0; table && i < table->count; ++i) {
        const key_sequence& entry = table->entries[i];
        if (entry.length < n)
            continue;
        bool same = true;
        for (int k = 0; k < n && same; ++k)
            same = entry.bytes[k] == bytes[k];
        if (!same)
            continue;
        match.prefix = true;
        if (entry.length == n && !match.exact) {
            match.exact = true;
            match.scan = entry.scan;
        }
    }
    return match;
}

void feed_key_byte(key_decoder* decoder, unsigned char ch, key_queue* out);

// The held bytes are none of the terminal's sequences: the own decoder
// takes them as they came.
void replay_held(key_decoder* decoder, key_queue* out) {
    unsigned char bytes[key_sequence_max] = {};
    int count = decoder->held_count;
    if (count == 0)
        return;
    for (int i = 0; i < count; ++i)
        bytes[i] = decoder->held[i];
    decoder->held_count = 0;
    feed_byte(decoder, bytes[0], out);
    for (int i = 1; i < count; ++i)
        feed_key_byte(decoder, bytes[i], out);
}

void hold_byte(key_decoder* decoder, unsigned char ch, key_queue* out) {
    decoder->held[decoder->held_count++] = ch;
    table_match match = match_table(decoder->terminal_sequences, decoder->held,
                                    decoder->held_count);
    if (match.exact) {
        decoder->held_count = 0;
        put_scan(out, match.scan);
    } else if (!match.prefix || decoder->held_count == key_sequence_max) {
        replay_held(decoder, out);
    }
}

// With a table, every Esc starts holding: a sequence of the own decoder
// under way is dropped, as it would be there, and an Esc already waiting
// was the Esc key.
void feed_key_byte(key_decoder* decoder, unsigned char ch, key_queue* out) {
    if (decoder->held_count > 0) {
        hold_byte(decoder, ch, out);
    } else if (ch == esc && decoder->terminal_sequences) {
        if (decoder->state == in_escape)
            key_queue_push(out, 27);
        decoder->state = in_ground;
        decoder->held[0] = esc;
        decoder->held_count = 1;
    } else {
        feed_byte(decoder, ch, out);
    }
}

bool lone_esc_waiting(const key_decoder* decoder) {
    return decoder->held_count == 1 || (decoder->held_count == 0 && decoder->state == in_escape);
}

// Whether a byte after a lone Esc that ended the last read goes on with a
// sequence; anything else shows that the Esc was a key of its own.
bool continues_sequence(const key_decoder* decoder, unsigned char ch) {
    if (ch == '[' || ch == 'O')
        return true;
    unsigned char two[2] = {esc, ch};
    return match_table(decoder->terminal_sequences, two, 2).prefix;
}

}  // namespace

const described_key described_keys[] = {
    {"kf1", scan_f1},          {"kf2", scan_f1 + 1},      {"kf3", scan_f1 + 2},
    {"kf4", scan_f1 + 3},      {"kf5", scan_f1 + 4},      {"kf6", scan_f1 + 5},
    {"kf7", scan_f1 + 6},      {"kf8", scan_f1 + 7},      {"kf9", scan_f1 + 8},
    {"kf10", scan_f1 + 9},     {"kf11", scan_f11},        {"kf12", scan_f12},
    {"khome", scan_home},      {"kend", scan_end},        {"kcuu1", scan_up},
    {"kcud1", scan_down},      {"kcub1", scan_left},      {"kcuf1", scan_right},
    {"kpp", scan_page_up},     {"knp", scan_page_down},   {"kich1", scan_insert},
    {"kdch1", scan_delete},    {"kcbt", scan_back_tab},   {"kLFT5", scan_ctrl_left},
    {"kRIT5", scan_ctrl_right},
};
const int described_key_count = sizeof described_keys / sizeof described_keys[0];

void key_queue_clear(key_queue* queue) {
    queue->head = 0;
    queue->count = 0;
}

void key_queue_push(key_queue* queue, unsigned char byte) {
    if (queue->count == key_queue_size)
        return;
    queue->bytes[(queue->head + queue->count) % key_queue_size] = byte;
    ++queue->count;
}

int key_queue_pop(key_queue* queue) {
    if (queue->count == 0)
        return -1;
    unsigned char byte = queue->bytes[queue->head];
    queue->head = (queue->head + 1) % key_queue_size;
    --queue->count;
    return byte;
}

void key_decoder_reset(key_decoder* decoder) {
    const key_sequence_table* table = decoder->terminal_sequences;
    *decoder = key_decoder{};
    decoder->terminal_sequences = table;
}

void key_decoder_use_table(key_decoder* decoder, const key_sequence_table* table) {
    decoder->terminal_sequences = table;
}

void key_table_add(key_sequence_table* table, const char* bytes, unsigned char scan) {
    int length = static_cast<int>(std::strlen(bytes));
    if (length < 2 || length > key_sequence_max || bytes[0] != esc ||
        table->count == key_sequence_count_max)
        return;
    key_sequence& entry = table->entries[table->count++];
    std::memcpy(entry.bytes, bytes, static_cast<size_t>(length));
    entry.length = length;
    entry.scan = scan;
}

void key_feed(key_decoder* decoder, const unsigned char* bytes, int n, key_queue* out) {
    if (n > 0 && lone_esc_waiting(decoder) && !continues_sequence(decoder, bytes[0]))
        key_flush_pending(decoder, out);
    for (int i = 0; i < n; ++i)
        feed_key_byte(decoder, bytes[i], out);
}

bool key_pending(const key_decoder* decoder) {
    return decoder->held_count > 0 || decoder->state != in_ground;
}

void key_flush_pending(key_decoder* decoder, key_queue* out) {
    while (decoder->held_count > 0)
        replay_held(decoder, out);
    bool bare_sequence = decoder->param_count == 0 && !decoder->params_overflowed;
    if (decoder->state == in_escape)
        key_queue_push(out, 27);
    else if (decoder->state == in_csi && bare_sequence)
        put_scan(out, alt_scan('['));
    else if (decoder->state == in_ss3 && bare_sequence)
        put_scan(out, alt_scan('O'));
    decoder->state = in_ground;
}
