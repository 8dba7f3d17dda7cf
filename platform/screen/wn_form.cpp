// The kit's data-entry form on the screen model. Each field edits a working
// copy of its positions, in which a blank is an empty position; the copy is
// loaded from the field's buffer when the field is entered and written back,
// blanks and all, when the field is left. The screen shows every blank as
// the fill character, so a typed fill character and an empty position look
// alike, yet only the empty position comes back as a blank.

#include "platform/screen/wn_form.h"

#include <cstring>
#include <new>

#include "platform/screen/keys.h"
#include "platform/screen/scan_codes.h"
#include "platform/screen/wn_internal.h"

// One text field. An undefined record ends its form.
struct WIFLD {
    bool defined;
    WINDOWPTR wn;
    int row;
    int col;       // the prompt's interior column
    int text_col;  // the first position's interior column
    char prompt[screen_cols + 1];
    unsigned char attr;
    unsigned char fill;
    int length;
    char* buffer;
    char help[screen_cols + 1];
    char error[screen_cols + 1];
    // The positions being edited; a field fits a window row, so never more
    // than a screen row of them.
    char text[screen_cols];
    // 0 to length: the cursor may stand just past the last position, where
    // a character is refused.
    int cursor;
};

struct wn_form {
    int room;
    WIFLD* fields;
};

namespace {

constexpr int key_enter = 13;
constexpr int key_tab = 9;
constexpr int key_escape = 27;
constexpr int key_backspace = 8;
constexpr int first_printable = 32;
constexpr int last_printable = 126;


// The form's one-line windows on the bottom row of the screen.
constexpr int prompt_line_row = screen_rows - 1;
constexpr unsigned char prompt_line_attr = 0x70;
const char accept_text[] = "[Press ENTER to Accept, any other key to Edit]";

bool fail_next_open = false;

// A key as the form sees it: a character, or (extended) the scan code that
// followed a 0, read together so that a scan code is never taken for a
// character.
struct form_key {
    int code;
    bool extended;
};

form_key read_key() {
    int byte = con_getch();
    if (byte == 0)
        return {con_getch(), true};
    return {byte, false};
}

// How a field was left.
enum field_end { to_next_field, to_previous_field, form_abandoned };

// Copies text of at most `room` characters into a fixed array of room + 1.
void copy_text(char* to, const char* from, int room) {
    int n = 0;
    for (; from && from[n] && n < room; ++n)
        to[n] = from[n];
    to[n] = '\0';
}

int text_length(const char* text) {
    return text ? static_cast<int>(std::strlen(text)) : 0;
}

// The buffer's text up to its NUL, and blanks after it; a buffer is never
// read past its length, since it may be exactly length + 1 long.
void load_field(WIFLD* f) {
    bool ended = false;
    for (int i = 0; i < f->length; ++i) {
        ended = ended || f->buffer[i] == '\0';
        f->text[i] = ended ? ' ' : f->buffer[i];
    }
}

void store_field(const WIFLD* f) {
    std::memcpy(f->buffer, f->text, f->length);
    f->buffer[f->length] = '\0';
}

void draw_positions(WIFLD* f) {
    for (int i = 0; i < f->length; ++i) {
        unsigned char ch = static_cast<unsigned char>(f->text[i]);
        wn_put_char(f->wn, f->row, f->text_col + i, ch == ' ' ? f->fill : ch, f->attr);
    }
}

void draw_field(WIFLD* f) {
    wn_put_text(f->wn, f->row, f->col, f->prompt, f->wn->attr);
    draw_positions(f);
}

void refuse_key() {
    con_beep();
    // What was typed after a refused key was typed blind; it is not kept.
    con_flush_keys();
}

void type_character(WIFLD* f, char ch) {
    if (f->cursor >= f->length) {
        refuse_key();
        return;
    }
    f->text[f->cursor++] = ch;
}

void backspace(WIFLD* f) {
    if (f->cursor == 0)
        return;
    f->text[--f->cursor] = ' ';
}

void delete_character(WIFLD* f) {
    if (f->cursor >= f->length)
        return;
    std::memmove(f->text + f->cursor, f->text + f->cursor + 1, f->length - f->cursor - 1);
    f->text[f->length - 1] = ' ';
}

void insert_blank(WIFLD* f) {
    if (f->cursor >= f->length)
        return;
    std::memmove(f->text + f->cursor + 1, f->text + f->cursor, f->length - f->cursor - 1);
    f->text[f->cursor] = ' ';
}

// Words are runs of non-blanks. With no word start in that direction the
// cursor stays where it is.
void previous_word(WIFLD* f) {
    int p = f->cursor;
    while (p > 0 && f->text[p - 1] == ' ')
        --p;
    if (p == 0)
        return;
    while (p > 0 && f->text[p - 1] != ' ')
        --p;
    f->cursor = p;
}

void next_word(WIFLD* f) {
    int p = f->cursor;
    while (p < f->length && f->text[p] != ' ')
        ++p;
    while (p < f->length && f->text[p] == ' ')
        ++p;
    if (p < f->length)
        f->cursor = p;
}

// Shows a text on the bottom row until the next key, which it consumes.
// Returns false when the line cannot be opened, and then reads no key.
bool show_prompt_line(const char* text, int width, form_key* answer) {
    WINDOWPTR line = wn_open_plain(prompt_line_row, 0, width, 1, prompt_line_attr);
    if (!line)
        return false;
    wn_put_text(line, 0, 0, text, prompt_line_attr);
    // Just past the text, where the answer is awaited.
    wn_place_cursor(line, 0, width < screen_cols ? width : screen_cols - 1);
    *answer = read_key();
    wn_close(line);
    return true;
}

void show_help(const WIFLD* f) {
    int width = text_length(f->help);
    form_key ignored;
    if (width > 0)
        show_prompt_line(f->help, width, &ignored);
}

// The editing keys without a character; the others do nothing.
void extended_edit(WIFLD* f, int scan) {
    switch (scan) {
    case scan_left:
        if (f->cursor > 0)
            --f->cursor;
        break;
    case scan_right:
        if (f->cursor < f->length)
            ++f->cursor;
        break;
    case scan_home:
        f->cursor = 0;
        break;
    case scan_end:
        f->cursor = f->length - 1;
        break;
    case scan_ctrl_left:
        previous_word(f);
        break;
    case scan_ctrl_right:
        next_word(f);
        break;
    case scan_delete:
        delete_character(f);
        break;
    case scan_insert:
        insert_blank(f);
        break;
    case scan_f1:
        show_help(f);
        break;
    default:
        break;
    }
}

// Edits one field from its first position until a key leaves it; the text
// is stored whichever key that is.
field_end run_field(WIFLD* f) {
    load_field(f);
    f->cursor = 0;
    draw_field(f);
    for (;;) {
        wn_place_cursor(f->wn, f->row, f->text_col + f->cursor);
        form_key key = read_key();
        field_end end;
        if (key.extended && key.code == scan_down)
            end = to_next_field;
        else if (key.extended && (key.code == scan_up || key.code == scan_back_tab))
            end = to_previous_field;
        else if (!key.extended && (key.code == key_enter || key.code == key_tab))
            end = to_next_field;
        else if (!key.extended && key.code == key_escape)
            end = form_abandoned;
        else {
            if (key.extended)
                extended_edit(f, key.code);
            else if (key.code == key_backspace)
                backspace(f);
            else if (key.code >= first_printable && key.code <= last_printable)
                type_character(f, static_cast<char>(key.code));
            else
                refuse_key();
            draw_positions(f);
            continue;
        }
        store_field(f);
        return end;
    }
}

// The key at the accept line: Enter accepts, Esc abandons, any other key
// edits again from the first field.
enum accept_answer { form_accept, form_abandon, edit_again };

accept_answer ask_accept() {
    form_key answer;
    // Without room for the line there is nobody to ask; the fields are all
    // stored by now, so the form is taken as accepted, as Enter would.
    if (!show_prompt_line(accept_text, static_cast<int>(sizeof accept_text) - 1, &answer))
        return form_accept;
    if (!answer.extended && answer.code == key_enter)
        return form_accept;
    if (!answer.extended && answer.code == key_escape)
        return form_abandon;
    return edit_again;
}

int defined_fields(const wn_form* form) {
    int count = 0;
    while (count < form->room && form->fields[count].defined)
        ++count;
    return count;
}

bool field_fits(WINDOWPTR wn, int row, int col, const char* prompt, int length) {
    if (row < 0 || row >= wn->height || col < 0 || length < 1)
        return false;
    return col + text_length(prompt) + length <= wn->width;
}

}  // namespace

WIFORM wn_frmopn(int room) {
    if (fail_next_open) {
        fail_next_open = false;
        return nullptr;
    }
    if (room < 1)
        return nullptr;
    wn_form* form = new (std::nothrow) wn_form;
    if (!form)
        return nullptr;
    form->room = room;
    form->fields = new (std::nothrow) WIFLD[room]();
    if (!form->fields) {
        delete form;
        return nullptr;
    }
    return form;
}

int wn_gtext(int mode, WIFORM form, int field, WINDOWPTR wn, int row, int col, const char* prompt,
             int attr, int fill, int length, char* buffer, const char* help, const char* error) {
    if (mode != wn_field_define && mode != wn_field_run)
        return 0;
    // The last record stays undefined: it is what ends the form.
    if (!form || field < 0 || field >= form->room - 1 || !wn || !buffer)
        return 0;
    if (!field_fits(wn, row, col, prompt, length))
        return 0;
    WIFLD* f = &form->fields[field];
    f->defined = true;
    f->wn = wn;
    f->row = row;
    f->col = col;
    copy_text(f->prompt, prompt, screen_cols);
    f->text_col = col + text_length(f->prompt);
    f->attr = static_cast<unsigned char>(attr);
    f->fill = static_cast<unsigned char>(fill);
    f->length = length;
    f->buffer = buffer;
    copy_text(f->help, help, screen_cols);
    copy_text(f->error, error, screen_cols);
    f->cursor = 0;
    if (mode == wn_field_define)
        return 1;
    return run_field(f) == form_abandoned ? wn_form_abandoned : wn_form_accepted;
}

int wn_frmget(WIFORM form) {
    if (!form)
        return wn_form_abandoned;
    int count = defined_fields(form);
    // Nothing to edit and nothing to store: there is nothing to ask either.
    if (count == 0)
        return wn_form_accepted;
    for (int k = 0; k < count; ++k) {
        load_field(&form->fields[k]);
        draw_field(&form->fields[k]);
    }
    int k = 0;
    for (;;) {
        field_end end = run_field(&form->fields[k]);
        if (end == form_abandoned)
            return wn_form_abandoned;
        if (end == to_previous_field) {
            if (k > 0)
                --k;
            continue;
        }
        if (++k < count)
            continue;
        accept_answer answer = ask_accept();
        if (answer == form_abandon)
            return wn_form_abandoned;
        if (answer == form_accept)
            return wn_form_accepted;
        k = 0;
    }
}

int wn_frmcls(WIFORM form) {
    if (!form)
        return 0;
    delete[] form->fields;
    delete form;
    return 1;
}

char* wn_sdelspc(char* text, int mode) {
    if (!text)
        return text;
    if (mode == 1 || mode == 3) {
        size_t n = std::strlen(text);
        while (n > 0 && text[n - 1] == ' ')
            text[--n] = '\0';
    }
    if (mode == 2 || mode == 3) {
        size_t lead = 0;
        while (text[lead] == ' ')
            ++lead;
        if (lead > 0)
            std::memmove(text, text + lead, std::strlen(text + lead) + 1);
    }
    return text;
}

void wn_frmopn_fail_next(bool fail) {
    fail_next_open = fail;
}
