// The kit's data-entry form: text fields defined one by one in a form and
// then run in order, with a line to accept the form at the end.
#pragma once

#include "platform/screen/wn.h"

struct WIFLD;
struct wn_form;
typedef wn_form* WIFORM;

// wn_gtext's modes: define the field for wn_frmget, or run it at once.
constexpr int wn_field_define = 1;
constexpr int wn_field_run = 2;

// What wn_frmget and a field run at once give back.
constexpr int wn_form_accepted = 1;
constexpr int wn_form_abandoned = -2;

// Creates a form with room for `room` field records. The fields run in order
// up to the first record left undefined, so a form of n fields needs room
// for n + 1: the last record stays undefined and ends the form. Returns null
// when room is below 1, memory is short, or wn_frmopn_fail_next() asked for
// a failure.
WIFORM wn_frmopn(int room);

// Defines text field `field` of the form (mode 1), or defines it and runs it
// alone at once (mode 2). The prompt is written at interior (row, col) of the
// window in the window's text attribute, and the field's `length` positions
// follow it in `attr`, blank positions showing `fill`. `buffer` holds the
// field's start text (up to its NUL or `length` characters) and receives the
// edited text: always `length` characters, blanks for the empty positions,
// then a NUL, so it needs room for length + 1. F1 shows the help message
// when it is not empty; the error message is kept with the field, but no
// field of this facility validates its input, so nothing shows it.
// Mode 1 returns 1, or 0 when a field cannot be defined: no form or window
// or buffer, a field number outside the form's room or on its last record,
// a length below 1, or a prompt and field that do not fit the window's row.
// Mode 2 returns wn_form_abandoned when the field ends with Esc, otherwise
// wn_form_accepted (and 0 when the field cannot be defined).
int wn_gtext(int mode, WIFORM form, int field, WINDOWPTR wn, int row, int col, const char* prompt,
             int attr, int fill, int length, char* buffer, const char* help, const char* error);

// Runs the form: draws every field, then edits them in order from the first.
// Enter, Tab and Down go to the next field, Shift+Tab and Up to the one
// before (the first stays the first); after the last field the accept line
// "[Press ENTER to Accept, any other key to Edit]" waits on the bottom row of
// the screen for one key: Enter accepts, Esc abandons, any other key edits
// again from the first field. Esc in a field abandons at once. Every field
// left is stored in its buffer first, whichever key left it. Returns
// wn_form_accepted or wn_form_abandoned (also for a null form).
int wn_frmget(WIFORM form);

// Frees the form. Returns 0 for a null form.
int wn_frmcls(WIFORM form);

// Removes blanks from text in place: mode 1 the trailing ones, 2 the leading
// ones, 3 the trailing and then the leading. Only the blank (code 32) counts;
// other modes change nothing. Returns text.
char* wn_sdelspc(char* text, int mode);

// Test seam: the next wn_frmopn fails as if memory were short (true), or the
// failure asked for is withdrawn (false).
void wn_frmopn_fail_next(bool fail = true);
