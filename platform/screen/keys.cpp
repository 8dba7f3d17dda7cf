/*
 * Passes the console's key calls to the one installed source, which con_getch requires.
 */
#include "platform/screen/keys.h"

#include "platform/screen/screen.h"

namespace {
key_source* source = nullptr;
}

void set_key_source(key_source* new_source) {
    source = new_source;
}

int con_getch() {
    screen_present();
    // A -1 from the source would come out as 255.
    return source->next_byte() & 0xFF;
}

int con_key_typed() {
    return source ? source->typed_byte() : -1;
}

void con_flush_keys() {
    if (source)
        source->discard_typeahead();
}

void con_beep() {
    if (source)
        source->beep();
}
