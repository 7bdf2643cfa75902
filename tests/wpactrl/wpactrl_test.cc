// The control library against a fake wpa_supplicant: opening and
// attaching, command answers, queries, scan parsing, event filters,
// timed exchanges and association, each with its failures.
#include <gtest/gtest.h>
#include <errno.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/temp_dir.h"
#include "fake_supplicant.h"
#include "varnel/wpactrl.h"

namespace {

// Built before main(), so the tests run in the C locale whatever the caller's environment says.
// The variable has to be set before setlocale() is called.
struct LcAll {
  LcAll() {
    setenv("LC_ALL", "C", 1);
    setlocale(LC_ALL, "");
  }
} lcAll;

// A fake daemon and a client handle for it. The members are built in order, so the socket exists
// before start() connects. On the way out the destructor body closes the client first, while the
// daemon is still serving, and then the daemon and its directory go.
struct Connection {
  testkit::TempDir dir;
  std::string path = dir / "wlan0";
  wpatest::FakeSupplicant peer{path};
  wpactrl_t a = WPACTRL_ZERO;
  // Chooses the stopwatch clock before start() first reads the time, so that deadlines do not jump
  // with the wall clock.
  Connection() { tain_now_set_stopwatch_g(); }
  ~Connection() { wpactrl_end(&a); }
  bool start(unsigned int ms = 2000) {
    // Refreshes the global STAMP, from which the time limit is counted; a stale value would use up
    // part of the limit before the call begins.
    tain_now_g();
    return wpactrl_start(&a, path.c_str(), ms, &STAMP) != 0;
  }
};

TEST(WpaCtrl, StartAttachesTheEventSocketAndEndCloses) {
  Connection c;
  ASSERT_TRUE(c.start());
  EXPECT_GE(wpactrl_fd(&c.a), 0);
  EXPECT_GE(wpactrl_msgfd(&c.a), 0);
  EXPECT_EQ(c.peer.attachedCount(), 1);
  wpactrl_end(&c.a);
  EXPECT_EQ(wpactrl_fd(&c.a), -1);
  EXPECT_EQ(wpactrl_msgfd(&c.a), -1);
  // The daemon's thread logs the command at its own pace, so the test waits for it instead of
  // looking once.
  EXPECT_TRUE(c.peer.waitForCommand("DETACH", 2000));
  wpactrl_end(&c.a);  // harmless when closed
}

TEST(WpaCtrl, StartFailuresSetErrno) {
  testkit::TempDir dir;
  wpactrl_t a = WPACTRL_ZERO;
  tain_now_set_stopwatch_g();
  tain_now_g();
  errno = 0;
  // The directory exists but the socket file does not, hence ENOENT.
  EXPECT_EQ(wpactrl_start(&a, (dir / "none").c_str(), 2000, &STAMP), 0);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(wpactrl_fd(&a), -1);

  // A daemon that never answers ATTACH: the limit ends the wait.
  Connection c;
  c.peer.answer("ATTACH", "");
  errno = 0;
  // A short limit of 200 ms, because this call is meant to run into it.
  EXPECT_FALSE(c.start(200));
  EXPECT_EQ(errno, ETIMEDOUT);
  EXPECT_EQ(wpactrl_msgfd(&c.a), -1);

  // A daemon that answers but refuses is told apart from a silent one: EPROTO here, ETIMEDOUT
  // above.
  Connection refused;
  refused.peer.answer("ATTACH", "FAIL\n");
  errno = 0;
  EXPECT_FALSE(refused.start());
  EXPECT_EQ(errno, EPROTO);
}

// The answer is judged as a whole and not by its beginning: "OK" counts with or without its
// newline, but "OKAY" is unexpected. No answer at all is an error of the exchange and reports its
// reason in errno.
TEST(WpaCtrl, CommandAnswersAreClassified) {
  struct Case {
    const char *answer;
    int result;
  } cases[] = {
      {"OK\n", WPA_OK},           {"OK", WPA_OK},
      {"FAIL\n", WPA_FAIL},       {"FAIL-BUSY\n", WPA_FAILBUSY},
      {"UNKNOWN COMMAND\n", WPA_UNKNOWN}, {"OKAY\n", WPA_UNEXPECTED},
      {"\n", WPA_UNEXPECTED},
  };
  Connection c;
  ASSERT_TRUE(c.start());
  for (const Case &k : cases) {
    c.peer.answer("SCAN", k.answer);
    EXPECT_EQ(wpactrl_command(&c.a, "SCAN", &STAMP), k.result) << k.answer;
  }
  c.peer.answer("SCAN", "");
  errno = 0;
  EXPECT_EQ(wpactrl_command(&c.a, "SCAN", &STAMP), WPA_ERROR);
  EXPECT_EQ(errno, ETIMEDOUT);
}

TEST(WpaCtrl, QueryAppendsTheAnswerAndRefusesOneTooLarge) {
  Connection c;
  ASSERT_TRUE(c.start());
  c.peer.answer("STATUS", "wpa_state=SCANNING\n");
  stralloc sa = STRALLOC_ZERO;
  // The leading "x" shows that the answer is appended to what the buffer already holds.
  ASSERT_TRUE(stralloc_cats(&sa, "x"));
  ASSERT_EQ(wpactrl_querysa(&c.a, "STATUS", &sa, &STAMP), 1);
  EXPECT_EQ(std::string(sa.s, sa.len), "xwpa_state=SCANNING\n");
  // One byte more than the largest answer the library takes.
  c.peer.answer("SCAN_RESULTS", std::string(WPACTRL_ANSWER_MAX + 1, 'a'));
  sa.len = 0;
  errno = 0;
  EXPECT_EQ(wpactrl_querysa(&c.a, "SCAN_RESULTS", &sa, &STAMP), 0);
  EXPECT_EQ(errno, EMSGSIZE);
  // The next answer is not confused with the refused one.
  ASSERT_EQ(wpactrl_querysa(&c.a, "STATUS", &sa, &STAMP), 1);
  // The buffer was not reset after the refusal, so this exact match also shows that the refused
  // answer added nothing to it.
  EXPECT_EQ(std::string(sa.s, sa.len), "wpa_state=SCANNING\n");
  stralloc_free(&sa);
}

// A scan result with its own copies of the strings, usable after the library's buffers are freed.
struct Parsed {
  std::string bssid;
  unsigned frequency;
  int level;
  std::string flags, ssid;
};

// Runs the parser and appends what it found to out, without clearing out first. The entries hold
// offsets and lengths into storage rather than strings, so the copies are made before storage is
// freed. True means the parser returned 1.
bool parse(const std::string &text, std::vector<Parsed> *out) {
  genalloc ga = GENALLOC_ZERO;
  stralloc storage = STRALLOC_ZERO;
  const int ok = wpactrl_scan_parse(text.data(), text.size(), &ga, &storage);
  const auto *r = genalloc_s(wpactrl_scanres_t, &ga);
  for (size_t i = 0; i < genalloc_len(wpactrl_scanres_t, &ga); ++i) {
    // Six pairs of hex digits, five colons and the terminator make 12 + 5 + 1 = 18.
    char b[18];
    snprintf(b, sizeof b, "%02x:%02x:%02x:%02x:%02x:%02x", r[i].bssid[0], r[i].bssid[1],
             r[i].bssid[2], r[i].bssid[3], r[i].bssid[4], r[i].bssid[5]);
    out->push_back({b, r[i].frequency, r[i].level,
                    std::string(storage.s + r[i].flags_start, r[i].flags_len),
                    std::string(storage.s + r[i].ssid_start, r[i].ssid_len)});
  }
  stralloc_free(&storage);
  genalloc_free(wpactrl_scanres_t, &ga);
  return ok == 1;
}

TEST(WpaCtrl, ScanResultsParse) {
  const std::string header = "bssid / frequency / signal level / flags / ssid\n";
  std::vector<Parsed> got;
  ASSERT_TRUE(parse(header +
                        "00:11:22:aa:BB:cc\t2412\t-40\t[WPA2-PSK-CCMP][ESS]\tHome Net\n"
                        "02:00:00:00:00:01\t5180\t-85\t\t\\x00\\x00\n"
                        "02:00:00:00:00:02\t2437\t-70\t[WPA2-EAP-CCMP][WPA2-PSK-CCMP]\t"
                        "caf\xc3\xa9\n",
                    &got));
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].bssid, "00:11:22:aa:bb:cc");
  EXPECT_EQ(got[0].frequency, 2412u);
  EXPECT_EQ(got[0].level, -40);
  // The brackets are dropped and the flags are joined by a zero byte: 13 + 1 + 3 = 17 characters.
  // The length is given because a plain literal would end at that zero.
  EXPECT_EQ(got[0].flags, std::string("WPA2-PSK-CCMP\0ESS", 17));
  EXPECT_EQ(got[0].ssid, "Home Net");
  EXPECT_EQ(got[1].flags, "");
  // Escapes in the SSID are kept as text: eight characters, not two zero bytes.
  EXPECT_EQ(got[1].ssid, "\\x00\\x00");
  // Two flags of 13 characters and the zero between them make 27.
  EXPECT_EQ(got[2].flags, std::string("WPA2-EAP-CCMP\0WPA2-PSK-CCMP", 27));
  EXPECT_EQ(got[2].ssid, "caf\xc3\xa9");

  // A header without entries and an empty text both parse successfully and add no result; the
  // vector is cleared first because parse() appends.
  got.clear();
  EXPECT_TRUE(parse(header, &got));
  EXPECT_TRUE(parse("", &got));
  EXPECT_TRUE(got.empty());

  // Each line breaks one thing in an otherwise valid entry, and one bad line is enough to fail the
  // whole parse with EPROTO.
  const char *malformed[] = {
      "00:11:22:33:44\t2412\t-40\t[ESS]\tx\n",     // short BSSID
      "00:11:22:33:44:55\t2412\t-40\t[ESS]\n",     // no SSID field
      "00:11:22:33:44:55\tfast\t-40\t[ESS]\tx\n",  // frequency not a number
      "00:11:22:33:44:55\t2412\t-40\tESS\tx\n",    // flags without brackets
      "00:11:22:33:44:55\t2412\t-40\t[ESS\tx\n",   // unclosed flag
  };
  for (const char *line : malformed) {
    errno = 0;
    EXPECT_FALSE(parse(header + line, &got)) << line;
    EXPECT_EQ(errno, EPROTO) << line;
  }
}

TEST(WpaCtrl, EventsPassTheFiltersAndQueueInOrder) {
  Connection c;
  ASSERT_TRUE(c.start());
  EXPECT_EQ(wpactrl_update(&c.a), 0);
  EXPECT_EQ(wpactrl_msg(&c.a), nullptr);
  ASSERT_TRUE(wpactrl_filter_add(&c.a, "CTRL-EVENT-CONNECTED"));
  // The same filter is added twice on purpose: the matching event must still be queued once.
  ASSERT_TRUE(wpactrl_filter_add(&c.a, "CTRL-EVENT-CONNECTED"));
  ASSERT_TRUE(wpactrl_filter_add(&c.a, "CTRL-EVENT-AUTH-REJECT"));
  c.peer.sendEvent("<3>CTRL-EVENT-SCAN-STARTED ");
  c.peer.sendEvent("<3>CTRL-EVENT-CONNECTED - Connection to 00:11:22:33:44:55");
  c.peer.sendEvent("<2>CTRL-EVENT-AUTH-REJECT 00:11:22:33:44:55 status_code=1\n");
  usleep(50000);
  // Three events were sent. The scan event matches no filter and is dropped, which leaves two. The
  // filters match after the "<3>" priority mark, although the mark stays in the stored message.
  EXPECT_EQ(wpactrl_update(&c.a), 2);
  ASSERT_NE(wpactrl_msg(&c.a), nullptr);
  // Reading the message does not consume it, as the repeated call shows; wpactrl_ackmsg() moves on
  // to the next.
  EXPECT_STREQ(wpactrl_msg(&c.a), "<3>CTRL-EVENT-CONNECTED - Connection to 00:11:22:33:44:55");
  wpactrl_ackmsg(&c.a);
  // The event was sent with a newline at its end and is stored without it.
  EXPECT_STREQ(wpactrl_msg(&c.a), "<2>CTRL-EVENT-AUTH-REJECT 00:11:22:33:44:55 status_code=1");
  wpactrl_ackmsg(&c.a);
  EXPECT_EQ(wpactrl_msg(&c.a), nullptr);
  wpactrl_ackmsg(&c.a);  // nothing left: harmless
}

// Shared between a test and its callback: calls counts the steps taken, and result is what the
// callback answers, 1 to go on or 0 to refuse.
struct Steps {
  int calls = 0;
  int result = 1;
};

// The second argument is the pointer handed to wpactrl_xchg_init(), here a Steps object.
int takeStep(wpactrl_t *, void *aux) {
  auto *s = static_cast<Steps *>(aux);
  ++s->calls;
  return s->result;
}

TEST(WpaCtrl, ExchangeWaitsForItsEventsUntilTheDeadline) {
  // The order of the table is the order in which the events are awaited.
  const wpactrl_xchgitem_t table[] = {{"CTRL-EVENT-SCAN-STARTED", &takeStep},
                                      {"CTRL-EVENT-SCAN-RESULTS", &takeStep}};
  struct Case {
    const char *name;
    int result;        // the callbacks' answer
    int expected;      // wpactrl_xchg_event at the end
    int calls;
  } cases[] = {{"both steps taken", 1, 1, 2}, {"refused", 0, -2, 1}};
  // In the results, 0 means still waiting, 1 means the last step is done and -2 means a callback
  // refused. A refusal stops the exchange, so the second case counts one call although both events
  // arrive.
  for (const Case &k : cases) {
    Connection c;
    ASSERT_TRUE(c.start());
    Steps steps;
    steps.result = k.result;
    wpactrl_xchg_t dt;
    tain limit, deadline;
    tain_now_g();
    tain_from_millisecs(&limit, 5000);
    // The deadline is an absolute time, 5000 ms after the current stamp.
    tain_add(&deadline, &STAMP, &limit);
    wpactrl_xchg_init(&dt, table, 2, &deadline, &steps);
    ASSERT_TRUE(wpactrl_xchg_start(&c.a, &dt));
    // The second step's event is not awaited yet and is dropped.
    c.peer.sendEvent("<2>CTRL-EVENT-SCAN-RESULTS ");
    usleep(30000);
    ASSERT_GE(wpactrl_update(&c.a), 0);
    EXPECT_EQ(wpactrl_xchg_event(&c.a, &dt, &STAMP), 0) << k.name;
    c.peer.sendEvent("<2>CTRL-EVENT-SCAN-STARTED ");
    c.peer.sendEvent("<2>CTRL-EVENT-SCAN-RESULTS ");
    usleep(30000);
    ASSERT_GE(wpactrl_update(&c.a), 0);
    // One call works through both queued events, so the exchange goes from waiting to its end
    // here.
    EXPECT_EQ(wpactrl_xchg_event(&c.a, &dt, &STAMP), k.expected) << k.name;
    EXPECT_EQ(steps.calls, k.calls) << k.name;
    EXPECT_FALSE(wpactrl_xchg_timeout(&c.a, &dt, &STAMP)) << k.name;
    tain later;
    // The stamp plus the full limit again is at or past the deadline, so the timeout can be tested
    // without waiting five seconds.
    tain_add(&later, &STAMP, &limit);
    EXPECT_TRUE(wpactrl_xchg_timeout(&c.a, &dt, &later)) << k.name;
  }
  // This handle was never started. No callback can run, so the null pointer given to the exchange
  // is not used.
  Connection c;
  wpactrl_xchg_t dt;
  tain now = TAIN_ZERO;
  wpactrl_xchg_init(&dt, table, 2, &now, nullptr);
  errno = 0;
  EXPECT_FALSE(wpactrl_xchg_start(&c.a, &dt));  // not open
  EXPECT_EQ(errno, EBADF);
}

TEST(WpaCtrl, AssociationCommands) {
  struct Case {
    const char *name;
    const char *ssid;
    const char *psk;
    std::vector<std::string> expected;
  } cases[] = {
      {"protected, quoted as given", "\"Home Net\"", "\"secret12\"",
       {"SET_NETWORK 0 ssid \"Home Net\"", "SET_NETWORK 0 psk \"secret12\"",
        "SELECT_NETWORK 0"}},
      {"open network", "\"Cafe\"", nullptr,
       {"SET_NETWORK 0 ssid \"Cafe\"", "SET_NETWORK 0 key_mgmt NONE", "SELECT_NETWORK 0"}},
      {"unquoted values are quoted", "Cafe", "secret12",
       {"SET_NETWORK 0 ssid \"Cafe\"", "SET_NETWORK 0 psk \"secret12\"",
        "SELECT_NETWORK 0"}},
      // A quote or backslash cannot end the value early or escape: the SSID
      // goes in hexadecimal, the passphrase as its derived key.
      {"quote in the SSID", "\"a\" b\"", nullptr,
       {"SET_NETWORK 0 ssid 61222062", "SET_NETWORK 0 key_mgmt NONE", "SELECT_NETWORK 0"}},
      {"backslash and newline", "\"x\\\n\"", nullptr,
       {"SET_NETWORK 0 ssid 785c0a", "SET_NETWORK 0 key_mgmt NONE", "SELECT_NETWORK 0"}},
  };
  // Outer quotes are taken as delimiters and the rest as the value. The value a" b becomes the
  // bytes 61 22 20 62, and x, backslash, newline becomes 78 5c 0a. A null passphrase selects an
  // open network.
  for (const Case &k : cases) {
    Connection c;
    ASSERT_TRUE(c.start());
    tain_now_g();
    ASSERT_EQ(wpactrl_associate(&c.a, k.ssid, k.psk, &STAMP), 1) << k.name;
    std::vector<std::string> got = c.peer.commands();
    // Fatal, because the next lines read two entries and then erase them.
    ASSERT_GE(got.size(), 2u);
    EXPECT_EQ(got[0], "ATTACH");
    EXPECT_EQ(got[1], "ADD_NETWORK");
    // Drops the attach and the slot request, leaving the commands that configure slot 0, the
    // number the fake hands out by default. Their order is compared too: selection comes last.
    got.erase(got.begin(), got.begin() + 2);
    EXPECT_EQ(got, k.expected) << k.name;
  }
}

TEST(WpaCtrl, DerivedKeysMatchTheKnownVectors) {
  // The IEEE 802.11i test vectors.
  struct Case {
    const char *passphrase, *ssid, *key;
  } cases[] = {
      {"password", "IEEE",
       "f42c6fc52df0ebef9ebb4b90b38a5f902e83fe1b135a70e23aed762e9710a12e"},
      {"ThisIsAPassword", "ThisIsASSID",
       "0dc0d6eb90555ed6419756b9a15ec3e3209b63df707dd508d14581f8982721af"},
  };
  for (const Case &k : cases) {
    // A 32-byte key written as 64 hex digits, plus the terminator.
    char key[65];
    ASSERT_EQ(wpactrl_psk_hex(key, k.passphrase, strlen(k.passphrase), k.ssid,
                              strlen(k.ssid)),
              1);
    EXPECT_STREQ(key, k.key) << k.passphrase;
  }
  char key[65];
  errno = 0;
  // A WPA passphrase has 8 to 63 characters. Five is too short, and the 64 below is one too many.
  EXPECT_EQ(wpactrl_psk_hex(key, "short", 5, "IEEE", 4), 0);
  EXPECT_EQ(errno, EINVAL);
  const std::string tooLong(64, 'a');
  EXPECT_EQ(wpactrl_psk_hex(key, tooLong.data(), tooLong.size(), "IEEE", 4), 0);
}

TEST(WpaCtrl, APassphraseWithAQuoteOrBackslashIsSentAsItsDerivedKey) {
  Connection c;
  // A slot other than the default 0 shows that the number in the daemon's reply is used in the
  // commands that follow.
  c.peer.answer("ADD_NETWORK", "7\n");
  ASSERT_TRUE(c.start());
  // Each has 9 characters, a valid length, so the quote, the backslash and the tab are what calls
  // for the derived key.
  const char *passphrases[] = {"pass\"word", "pass\\word", "tab\there!"};
  for (const char *p : passphrases) {
    const std::string quoted = std::string("\"") + p + "\"";
    ASSERT_EQ(wpactrl_associate(&c.a, "\"IEEE\"", quoted.c_str(), &STAMP), 1) << p;
  }
  std::vector<std::string> psk;
  // Keeps the values of the psk commands: "SET_NETWORK 7 psk " is 18 characters long, and the rest
  // of the command is the value.
  for (const std::string &s : c.peer.commands())
    if (s.compare(0, 18, "SET_NETWORK 7 psk ") == 0) psk.push_back(s.substr(18));
  // Fatal, because the loop below pairs the values with the passphrases by index.
  ASSERT_EQ(psk.size(), 3u);
  for (size_t i = 0; i < psk.size(); ++i) {
    char key[65];
    ASSERT_EQ(wpactrl_psk_hex(key, passphrases[i], strlen(passphrases[i]), "IEEE", 4), 1);
    // The key goes out as bare hex digits without quotes, which would mark it as a passphrase.
    EXPECT_EQ(psk[i], key) << passphrases[i];
  }
  EXPECT_EQ(c.peer.commands().back(), "SELECT_NETWORK 7");
}

TEST(WpaCtrl, AssociationFailuresRemoveTheNetwork) {
  struct Case {
    const char *name;
    const char *command;  // the command the daemon refuses
    const char *answer;
    // A slot can be removed only after the daemon has given its number, so failures of ADD_NETWORK
    // itself expect no removal.
    bool removes;
  } cases[] = {
      {"no network slot", "ADD_NETWORK", "FAIL\n", false},
      {"slot not a number", "ADD_NETWORK", "x\n", false},
      {"SSID refused", "SET_NETWORK *", "FAIL\n", true},
      {"selection refused", "SELECT_NETWORK *", "FAIL\n", true},
  };
  for (const Case &k : cases) {
    Connection c;
    // A wildcard key here replaces the fake's default entry of the same name, so the refusal
    // covers the whole family of commands.
    c.peer.answer(k.command, k.answer);
    ASSERT_TRUE(c.start());
    EXPECT_EQ(wpactrl_associate(&c.a, "\"Home\"", "\"secret12\"", &STAMP), 0) << k.name;
    const std::vector<std::string> got = c.peer.commands();
    // Removal has to be the last command sent; the check for an empty list protects back().
    EXPECT_EQ(!got.empty() && got.back() == "REMOVE_NETWORK 0", k.removes) << k.name;
  }
  // A passphrase that must be derived but cannot be a WPA passphrase.
  Connection c;
  ASSERT_TRUE(c.start());
  errno = 0;
  // Inside the outer quotes stands sh"rt. Its quote rules out sending it as text, and its 5
  // characters are fewer than the 8 a key can be derived from.
  EXPECT_EQ(wpactrl_associate(&c.a, "\"Home\"", "\"sh\"rt\"", &STAMP), 0);
  EXPECT_EQ(errno, EINVAL);
}

}  // namespace
