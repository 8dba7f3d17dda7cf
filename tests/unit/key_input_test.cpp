#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <string>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/terminal/key_input.h"

namespace {

// A key reader on a pipe standing for the keyboard, and a second pipe for
// the signal handlers' wake-up. A reader that waits for ever instead of
// answering is killed by the alarm rather than hanging the run.
class key_input_test : public testing::Test {
protected:
    int keyboard[2] = {-1, -1};
    int wake[2] = {-1, -1};
    key_input input{};

    void SetUp() override {
        ASSERT_EQ(pipe(keyboard), 0);
        ASSERT_EQ(pipe(wake), 0);
        key_input_open(&input, keyboard[0], wake[0]);
        alarm(20);
    }
    void TearDown() override {
        alarm(0);
        for (int fd : {keyboard[0], keyboard[1], wake[0], wake[1]})
            if (fd >= 0)
                close(fd);
    }
    void type(const std::string& bytes) {
        ASSERT_EQ(write(keyboard[1], bytes.data(), bytes.size()),
                  static_cast<ssize_t>(bytes.size()));
    }
    void close_keyboard() {
        close(keyboard[1]);
        keyboard[1] = -1;
    }
    std::vector<int> next(int count) {
        std::vector<int> bytes;
        for (int i = 0; i < count; ++i)
            bytes.push_back(key_input_next(&input));
        return bytes;
    }
};

TEST_F(key_input_test, reads_keys_and_sequences_then_the_end) {
    type("a\x1b[A\x1bOP\r");
    close_keyboard();
    EXPECT_EQ(next(8), (std::vector<int>{'a', 0, 0x48, 0, 0x3B, 13, key_input_ended,
                                         key_input_ended}));
}

TEST_F(key_input_test, a_lone_esc_arrives_once_input_goes_quiet) {
    type("\x1b");
    EXPECT_EQ(key_input_next(&input), 27);
    type("q");
    EXPECT_EQ(key_input_next(&input), 'q');
}

TEST_F(key_input_test, the_rest_of_a_sequence_in_a_later_write_completes_it) {
    type("\x1b[1;");
    type("5D");
    EXPECT_EQ(next(2), (std::vector<int>{0, 0x73}));
}

TEST_F(key_input_test, the_end_of_input_completes_a_lone_esc) {
    type("\x1b");
    close_keyboard();
    EXPECT_EQ(next(2), (std::vector<int>{27, key_input_ended}));
}

TEST_F(key_input_test, a_wake_up_interrupts_the_wait_and_the_keys_stay) {
    ASSERT_EQ(write(wake[1], "", 1), 1);
    EXPECT_EQ(key_input_next(&input), key_input_woken);
    char drained;
    ASSERT_EQ(read(wake[0], &drained, 1), 1);
    type("z");
    EXPECT_EQ(key_input_next(&input), 'z');
}

TEST_F(key_input_test, keys_decoded_before_a_wake_up_come_first) {
    type("\x1b[B");
    EXPECT_EQ(key_input_next(&input), 0);
    ASSERT_EQ(write(wake[1], "", 1), 1);
    EXPECT_EQ(key_input_next(&input), 0x50);
    EXPECT_EQ(key_input_next(&input), key_input_woken);
}

// Over a slow link the bytes of a sequence come apart; the reader waits as
// long as it is told after each. The delay here is far longer than the gap,
// so that a busy machine cannot make the test pass or fail by chance.
TEST_F(key_input_test, waits_the_escape_delay_after_each_byte_of_a_sequence) {
    input.escape_delay_ms = escape_delay_max_ms;
    std::thread slow_link([this] {
        for (const char* byte : {"\x1b", "[", "B"}) {
            type(byte);
            poll(nullptr, 0, 60);
        }
    });
    EXPECT_EQ(next(2), (std::vector<int>{0, 0x50}));
    slow_link.join();
}

TEST(escape_delay_from, takes_milliseconds_and_falls_back_to_the_default) {
    const struct {
        const char* value;
        int ms;
    } cases[] = {{nullptr, 100}, {"", 100}, {"0", 0}, {"25", 25}, {"1000", 1000},
                 {"60000", 60000}, {"60001", 100}, {"99999999999999999999", 100},
                 {"-5", 100}, {"10ms", 100}, {" 10", 100}, {"abc", 100}};
    for (const auto& c : cases)
        EXPECT_EQ(escape_delay_from(c.value), c.ms) << (c.value ? c.value : "(unset)");
}

// Typed-ahead keys are held by the terminal, so this one runs on a
// pseudo-terminal in raw mode.
TEST(key_input_discard, drops_decoded_keys_a_begun_sequence_and_unread_input) {
    alarm(20);
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    int keyboard = open(ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(keyboard, 0);
    termios modes;
    ASSERT_EQ(tcgetattr(keyboard, &modes), 0);
    cfmakeraw(&modes);
    ASSERT_EQ(tcsetattr(keyboard, TCSANOW, &modes), 0);

    key_input input{};
    key_input_open(&input, keyboard, -1);
    ASSERT_EQ(write(master, "ab\x1b[", 4), 4);
    EXPECT_EQ(key_input_next(&input), 'a');  // 'b' decoded, Esc [ begun
    ASSERT_EQ(write(master, "cd", 2), 2);
    pollfd typed = {keyboard, POLLIN, 0};
    ASSERT_EQ(poll(&typed, 1, -1), 1);  // "cd" is waiting unread
    key_input_discard(&input);
    ASSERT_EQ(write(master, "A", 1), 1);
    EXPECT_EQ(key_input_next(&input), 'A');  // a plain letter, not Up
    close(keyboard);
    close(master);
    alarm(0);
}

// A key is waiting while the keyboard holds it unread and, once read,
// while any of its decoded bytes is not yet taken; looking takes none.
TEST_F(key_input_test, a_key_typed_ahead_is_seen_waiting_without_being_taken) {
    EXPECT_FALSE(key_input_waiting(&input));
    type("q");
    EXPECT_TRUE(key_input_waiting(&input));
    EXPECT_TRUE(key_input_waiting(&input));
    type("\x1b[A");
    EXPECT_EQ(key_input_next(&input), 'q');
    EXPECT_TRUE(key_input_waiting(&input)) << "the Up key's bytes";
    EXPECT_EQ(key_input_next(&input), 0);
    EXPECT_TRUE(key_input_waiting(&input)) << "the Up key's scan code, decoded";
    EXPECT_EQ(key_input_next(&input), 0x48);
    EXPECT_FALSE(key_input_waiting(&input));
}

}  // namespace
