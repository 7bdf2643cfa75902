// The plug-in object qy-embed.o driven as a browser drives it.  This program
// is the browser: it provides the browser functions (allocation that can be
// made to fail and is checked for leaks and foreign frees, URL requests that
// are recorded), starts its own Xvfb server for each test, creates a
// top-level shell on it and calls the entry points with parameter files and
// replies split into pieces.  The plug-in's other objects and the parameter
// library are the recording stand-ins of platform/qy-parts.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <X11/Intrinsic.h>
#include <X11/Shell.h>
#include <X11/StringDefs.h>
#include <X11/Xaw/Command.h>
#include <X11/Xaw/Form.h>
#include <X11/Xaw/Label.h>
#include <X11/Xresource.h>

#include "common/temp_dir.h"
#include "qy/plugin.h"
#include "qy/standin.h"

namespace {

// ---- the browser's side ------------------------------------------------

struct UrlRequest {
  // Tests compare this address with &npp_, which shows that a request was made for the right
  // instance.
  NPP instance;
  std::string url;
  // Just the presence of a target is kept. Without one, NPAPI sends the reply back to the plug-in
  // as a stream instead of showing it in a window.
  bool has_target;
};

// Shared by the NPN functions and the tests. SetUp assigns a fresh value, so tests start from
// zero, but a loop inside one test has to clear by itself whatever it compares in a later round.
struct BrowserState {
  // Maps the address to the size asked for. The number of entries serves as the leak count, so
  // tests compare live.size() with the blocks that may remain.
  std::map<void *, uint32_t> live;  // blocks handed out and not yet freed
  // Counts refused calls too, so setting fail_at to allocations + 1 hits exactly the next call.
  long allocations = 0;             // NPN_MemAlloc calls so far
  // Compared for equality, so one call fails and those after it succeed again.
  long fail_at = 0;                 // the call number that fails (0: none)
  // Stored before a call can be refused, which lets a test read a huge request that was never
  // granted.
  uint32_t last_request = 0;        // size asked for by the last call
  std::vector<UrlRequest> requests;
  std::vector<std::string> foreign_frees;
};

// Global because the NPN functions have fixed C signatures with no room for a pointer to the test.
BrowserState browser;

}  // namespace

extern "C" {

// Counts and records first, then decides on refusal, then allocates. With 7 calls so far and
// fail_at 8, the next call returns null, leaves no entry in live, and still raises the count to 8.
void *NPN_MemAlloc(uint32 size) {
  browser.allocations++;
  browser.last_request = size;
  if (browser.fail_at != 0 && browser.allocations == browser.fail_at)
    return nullptr;
  // malloc(0) may return null, which the plug-in would take for exhausted memory. One byte gives a
  // real block, while live still records the size 0.
  void *p = std::malloc(size == 0 ? 1 : size);
  if (p != nullptr) browser.live[p] = size;
  return p;
}

// Looks the address up before freeing it. A null pointer, a second free of the same block and
// memory from another allocator are all missing from live, so they are noted for TearDown and not
// passed to free, which could corrupt the heap or end the program.
void NPN_MemFree(void *ptr) {
  auto it = browser.live.find(ptr);
  if (it == browser.live.end()) {
    browser.foreign_frees.push_back("free of a block not handed out");
    return;
  }
  browser.live.erase(it);
  std::free(ptr);
}

// Only records the request; no stream is opened. A test that wants an answer delivers it itself
// through send_reply. A null URL is stored as "(none)", since a std::string cannot be built from a
// null pointer.
NPError NPN_GetURL(NPP instance, const char *url, const char *target) {
  browser.requests.push_back({instance, url ? url : "(none)", target != nullptr});
  return NPERR_NO_ERROR;
}

}  // extern "C"

namespace {

// Becomes the stream's URL in send_file and therefore appears in the "invalid file" messages the
// tests expect.
const char kFileUrl[] = "http://127.0.0.1/page/app.qy";
// The query expected in the record after a good parameter file, the URL expected in NPN_GetURL,
// and the URL of the reply stream. The three have to stay the same text.
const char kRequest[] = "http://127.0.0.1/qy/start?action=run";

// Runs fn with standard error sent to a file; returns what was written.
std::string capture_stderr(const std::function<void()> &fn) {
  testkit::TempDir dir;
  std::string path = dir / "stderr";
  // Text still buffered from before must reach the old target now, or it would end up in the
  // captured file.
  std::fflush(stderr);
  // Redirection works on descriptor 2 itself, so it catches stdio output as well as direct writes.
  // The duplicate keeps the original target open for the way back.
  int saved = dup(2);
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  dup2(fd, 2);
  close(fd);
  fn();
  // Flushed again before descriptor 2 is restored; otherwise buffered output of fn would go to the
  // real standard error and be missing from the result.
  std::fflush(stderr);
  dup2(saved, 2);
  close(saved);
  // Read in binary and appended by length, so a zero byte written by the plug-in would show up in
  // the comparison instead of cutting the text short.
  FILE *f = std::fopen(path.c_str(), "rb");
  std::string text;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  std::fclose(f);
  return text;
}

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Fixture around one instance, npp_. The usual order is new_instance, send_file, then click or
// send_reply. A test that makes several instances in a loop destroys each before the next, because
// new_instance reuses npp_ and an overwritten record would count as a leak.
class PluginTest : public ::testing::Test {
protected:
  // The order matters: recorded state is cleared first, the server must run before the display is
  // opened, and the page must exist before an instance is made, because the plug-in's widget is
  // placed in it.
  void SetUp() override {
    browser = BrowserState();
    qy_standin_reset();
    start_xvfb();
    XtToolkitInitialize();
    app_ = XtCreateApplicationContext();
    int argc = 0;
    // The name "qytest" and class "QyTest" begin the full resource paths that the tests look up,
    // such as "qytest.page.qyPlugin.Qy_Start.label".
    display_ = XtOpenDisplay(app_, display_name_.c_str(), "qytest", "QyTest",
                             nullptr, 0, &argc, nullptr);
    ASSERT_NE(display_, nullptr) << "cannot open " << display_name_;
    // Used for the shell and the page alike. Xt refuses to realize a shell whose width or height
    // is zero, so the size is given explicitly.
    Arg args[2];
    XtSetArg(args[0], XtNwidth, 320);
    XtSetArg(args[1], XtNheight, 200);
    toplevel_ = XtAppCreateShell("qytest", "QyTest",
                                 applicationShellWidgetClass, display_, args, 2);
    // The page: the browser's area that holds the plug-ins' widgets.
    page_ = XtCreateManagedWidget("page", formWidgetClass, toplevel_, args, 2);
    qy_standin().plugin_parent = page_;
  }

  // Takes things down in reverse order: the instance while its widgets still exist, then the leak
  // checks, then the widgets, the application context with its display connection, and the server
  // last. Xlib ends the process when its server disappears under an open connection.
  void TearDown() override {
    // Also covers a test that stopped early at a failed ASSERT, so the leak checks below judge
    // NPP_Destroy and not the interrupted test.
    if (npp_.pdata != nullptr) NPP_Destroy(&npp_, nullptr);
    EXPECT_TRUE(browser.live.empty())
        << browser.live.size() << " browser blocks were not freed";
    EXPECT_TRUE(browser.foreign_frees.empty());
    if (toplevel_ != nullptr) XtDestroyWidget(toplevel_);
    if (app_ != nullptr) XtDestroyApplicationContext(app_);
    // The initial -1 must not reach kill, where it would address every process the user may
    // signal.
    if (xvfb_ > 0) {
      kill(xvfb_, SIGTERM);
      // Waits for the server to exit and reaps it, so no zombie processes pile up over the tests.
      waitpid(xvfb_, nullptr, 0);
    }
  }

  // Xvfb on a display it chooses itself, reported through -displayfd.
  void start_xvfb() {
    // The pipe carries the display number: the server writes it followed by a newline, and the
    // parent reads up to that newline. Reading "7\n" gives the display name ":7".
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    xvfb_ = fork();
    ASSERT_GE(xvfb_, 0);
    if (xvfb_ == 0) {
      close(fds[0]);
      int devnull = open("/dev/null", O_WRONLY);
      dup2(devnull, 1);
      dup2(devnull, 2);
      // The write end stays open across exec, so its number can be passed on the command line as
      // it is.
      std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp",
             "-screen", "0", "640x480x24", static_cast<char *>(nullptr));
      // Reached only if exec failed. _exit skips the exit handlers and stdio buffers copied from
      // the test program, which would otherwise run or be written twice.
      _exit(127);
    }
    // The parent must drop its copy of the write end. Otherwise the read below would never see end
    // of file and would hang when the server dies without reporting a number.
    close(fds[1]);
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    // End of file before any digit leaves the string empty, which is how a missing or failing Xvfb
    // is noticed.
    ASSERT_FALSE(number.empty()) << "Xvfb did not start";
    display_name_ = ":" + number;
  }

  // Null before NPP_New, after a failed one and after NPP_Destroy.
  PluginInstance *record() { return static_cast<PluginInstance *>(npp_.pdata); }

  // Passes pointers into the caller's strings, not copies. With a temporary list they dangle as
  // soon as the calling statement ends, so the plug-in must have made its own copies by then. The
  // vectors are members so that a test can compare addresses afterwards, while its own list is
  // still alive.
  NPError new_instance(const Pairs &attrs, uint16 mode = NP_EMBED) {
    names_.clear();
    values_.clear();
    for (const auto &[n, v] : attrs) {
      names_.push_back(const_cast<char *>(n.c_str()));
      values_.push_back(const_cast<char *>(v.c_str()));
    }
    // A writable array, because the MIME type parameter is a plain char pointer and cannot take a
    // string literal.
    char mime[] = "application/x-qy";
    return NPP_New(mime, &npp_, mode, static_cast<int16>(attrs.size()),
                   names_.data(), values_.data(), nullptr);
  }

  // The parameter file as one stream in the given pieces.
  NPError send_file(const std::vector<std::string> &pieces,
                    NPReason reason = NPRES_DONE) {
    // Zeroed, so the non-null pdata checked after NPP_NewStream can only have been set by that
    // call.
    NPStream stream{};
    stream.url = kFileUrl;
    uint16 stype = 1;
    char mime[] = "application/x-qy";
    EXPECT_EQ(NPP_NewStream(&npp_, mime, &stream, 0, &stype), NPERR_NO_ERROR);
    EXPECT_NE(stream.pdata, nullptr);
    int32 offset = 0;
    for (const std::string &piece : pieces) {
      // A browser may write no more than NPP_WriteReady allows, so the promise is checked before
      // each piece.
      EXPECT_GE(NPP_WriteReady(&npp_, &stream),
                static_cast<int32>(piece.size()));
      int32 n = NPP_Write(&npp_, &stream, offset, static_cast<int32>(piece.size()),
                          const_cast<char *>(piece.data()));
      EXPECT_EQ(n, static_cast<int32>(piece.size()));
      offset += n;
    }
    // Returns the verdict on the whole file. The pieces are merely collected until here; reading,
    // parsing and a possible request happen in this call, and the buffer must be gone afterwards
    // whatever the result.
    NPError result = NPP_DestroyStream(&npp_, &stream, reason);
    EXPECT_EQ(stream.pdata, nullptr) << "the stream's buffer was kept";
    return result;
  }

  // The reply to the start request, as the browser delivers it; returns
  // what the plug-in wrote on standard error.
  std::string send_reply(const std::vector<std::string> &pieces) {
    return capture_stderr([&] {
      // The whole life of the stream lies inside the capture, so it makes no difference whether
      // the plug-in prints during a write or at the end.
      NPStream stream{};
      stream.url = kRequest;
      uint16 stype = 1;
      char mime[] = "text/plain";
      EXPECT_EQ(NPP_NewStream(&npp_, mime, &stream, 0, &stype), NPERR_NO_ERROR);
      EXPECT_EQ(stream.pdata, nullptr) << "a reply gets no parameter buffer";
      int32 offset = 0;
      for (const std::string &piece : pieces) {
        int32 n = NPP_Write(&npp_, &stream, offset,
                            static_cast<int32>(piece.size()),
                            const_cast<char *>(piece.data()));
        EXPECT_EQ(n, static_cast<int32>(piece.size()));
        offset += n;
      }
      // Ends without error even when the reply reports a failed start. That failure shows in the
      // record's status and state instead.
      EXPECT_EQ(NPP_DestroyStream(&npp_, &stream, NPRES_DONE), NPERR_NO_ERROR);
    });
  }

  void realize() {
    XtRealizeWidget(toplevel_);
    // Waits until the server has handled the requests sent so far, so the windows exist before
    // events are sent to them.
    XSync(display_, False);
  }

  // Presses and releases the first mouse button over the widget, then lets
  // Xt dispatch until the browser got a request or a second has passed.
  void click(Widget w) {
    // An unrealized widget has no window to send events to. The ASSERT leaves only this method, so
    // callers check the number of requests themselves.
    ASSERT_TRUE(XtIsRealized(w));
    std::size_t before = browser.requests.size();
    for (int type : {ButtonPress, ButtonRelease}) {
      XEvent ev{};
      ev.xbutton.type = type;
      ev.xbutton.display = display_;
      ev.xbutton.window = XtWindow(w);
      ev.xbutton.root = DefaultRootWindow(display_);
      ev.xbutton.x = ev.xbutton.y = 5;
      ev.xbutton.button = Button1;
      ev.xbutton.same_screen = True;
      // The state field describes the buttons just before the event, so the first button is still
      // down on release and was not yet down on press.
      if (type == ButtonRelease) ev.xbutton.state = Button1Mask;
      // With an empty event mask and no propagation, the X server delivers the event to the client
      // that created the window, which is this program.
      XSendEvent(display_, XtWindow(w), False, NoEventMask, &ev);
    }
    XFlush(display_);
    // The deadline keeps a button that does nothing from hanging the test. Running out of time is
    // no failure here; the caller's check on the requests reports it.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (browser.requests.size() == before &&
           std::chrono::steady_clock::now() < until) {
      while (XtAppPending(app_) != 0) XtAppProcessEvent(app_, XtIMAll);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  // Takes the full path of instance names and the matching path of classes, as a widget's own
  // lookup would, so it finds the value the widget would get.
  std::string resource(const char *name, const char *cls) {
    char *type = nullptr;
    XrmValue value;
    if (!XrmGetResource(XtDatabase(display_), name, cls, &type, &value))
      return "(none)";
    return std::string(static_cast<const char *>(value.addr));
  }

  // The text a label or button shows.
  static std::string label_of(Widget w) {
    // Xt hands back a pointer to text owned by the widget, which must not be freed. The returned
    // std::string is a copy and outlives the widget.
    String text = nullptr;
    Arg arg;
    XtSetArg(arg, XtNlabel, &text);
    XtGetValues(w, &arg, 1);
    return text ? text : "(none)";
  }

  // The status widget's class, name, parent, size and text.
  void expect_status(WidgetClass cls, const char *name) {
    PluginInstance *This = record();
    ASSERT_NE(This, nullptr);
    Widget w = This->status_widget;
    ASSERT_NE(w, nullptr) << "no status widget, expected " << name;
    EXPECT_EQ(XtClass(w), cls);
    EXPECT_STREQ(XtName(w), name);
    EXPECT_EQ(XtParent(w), This->plugin_widget);
    EXPECT_TRUE(XtIsManaged(w));
    // XtGetValues writes as many bytes as the resource has, so the variables need the exact type
    // Dimension; an int would be filled only partly.
    Dimension width = 0, height = 0;
    Arg args[2];
    XtSetArg(args[0], XtNwidth, &width);
    XtSetArg(args[1], XtNheight, &height);
    XtGetValues(w, args, 2);
    EXPECT_EQ(width, This->width);
    EXPECT_EQ(height, This->height);
    const std::string n = name;
    // The text follows from the name, and a name other than the first two expects "Start". A test
    // that changes the button's label must therefore use label_of instead.
    EXPECT_EQ(label_of(w), n == "Qy_Loading"    ? "Loading..."
                           : n == "Qy_Starting" ? "Starting..."
                                                : "Start");
  }

  pid_t xvfb_ = -1;
  std::string display_name_;
  XtAppContext app_ = nullptr;
  Display *display_ = nullptr;
  Widget toplevel_ = nullptr;
  Widget page_ = nullptr;
  // Zeroed, so pdata is null until NPP_New succeeds. TearDown and the tests without a record rely
  // on that.
  NPP_t npp_{};
  std::vector<char *> names_, values_;
};

// ---- entry points without an instance record ---------------------------

TEST_F(PluginTest, FixedAnswersOfTheEntryPoints) {
  EXPECT_STREQ(NPP_GetMIMEDescription(),
               "application/x-qy:xqy:X Quaylaunch Service");
  const char *text = nullptr;
  EXPECT_EQ(NPP_GetValue(nullptr, NPPVpluginNameString, &text), NPERR_NO_ERROR);
  EXPECT_STREQ(text, "QY Plug-in");
  EXPECT_EQ(NPP_GetValue(nullptr, NPPVpluginDescriptionString, &text),
            NPERR_NO_ERROR);
  EXPECT_STREQ(text, "X Quaylaunch Plug-in 1.0.4");
  EXPECT_EQ(NPP_GetValue(nullptr, static_cast<NPPVariable>(14), &text),
            NPERR_GENERIC_ERROR);
  EXPECT_EQ(NPP_GetJavaClass(), nullptr);
  // The answer needs neither instance nor stream, and is large enough for the pieces that
  // send_file writes.
  EXPECT_EQ(NPP_WriteReady(nullptr, nullptr), 0x0FFFFFFF);

  // Full-page printing is left to the browser; embedded printing untouched.
  NPPrint full{};
  // Set to 1 first so that the plug-in's change to 0 can be seen.
  full.mode = NP_FULL;
  full.print.fullPrint.pluginPrinted = 1;
  NPP_Print(&npp_, &full);
  EXPECT_EQ(full.print.fullPrint.pluginPrinted, 0);
  // The print member is a union, so a field of the full-page variant serves as a probe. If it is
  // still 1 after an embedded print, those bytes were not written.
  NPPrint embed{};
  embed.mode = NP_EMBED;
  embed.print.fullPrint.pluginPrinted = 1;
  NPP_Print(&npp_, &embed);
  EXPECT_EQ(embed.print.fullPrint.pluginPrinted, 1);
}

TEST_F(PluginTest, MissingInstanceOrRecord) {
  NPStream stream{};
  char piece[] = "abc";
  char mime[] = "application/x-qy";
  EXPECT_EQ(NPP_New(mime, nullptr, NP_EMBED, 0, nullptr, nullptr, nullptr),
            NPERR_INVALID_INSTANCE_ERROR);
  EXPECT_EQ(NPP_Destroy(nullptr, nullptr), NPERR_INVALID_INSTANCE_ERROR);
  EXPECT_EQ(NPP_NewStream(nullptr, mime, &stream, 0, nullptr),
            NPERR_INVALID_INSTANCE_ERROR);
  // Without an instance the plug-in reports all 3 bytes as taken, not an error.
  EXPECT_EQ(NPP_Write(nullptr, &stream, 0, 3, piece), 3);
  EXPECT_EQ(NPP_DestroyStream(nullptr, &stream, NPRES_DONE),
            NPERR_INVALID_INSTANCE_ERROR);
  // An instance whose record is gone: destroying it again is fine.
  EXPECT_EQ(NPP_Destroy(&npp_, nullptr), NPERR_NO_ERROR);
  // None of the calls above may allocate memory or reach the plug-in's other objects.
  EXPECT_EQ(browser.allocations, 0);
  EXPECT_TRUE(qy_standin().calls.empty());
}

// ---- instance records ---------------------------------------------------

TEST_F(PluginTest, NewCopiesTheAttributesAndDestroyFreesThem) {
  // The last attribute has an empty value, which must arrive as an empty string and not as a null
  // pointer.
  Pairs attrs = {{"src", "app.qy"}, {"width", "160"}, {"auto-start", ""}};
  ASSERT_EQ(new_instance(attrs), NPERR_NO_ERROR);
  PluginInstance *This = record();
  ASSERT_NE(This, nullptr);
  EXPECT_EQ(This->instance, &npp_);
  ASSERT_EQ(This->argc, 3);
  for (int i = 0; i < 3; i++) {
    EXPECT_STREQ(This->argn[i], attrs[i].first.c_str());
    EXPECT_STREQ(This->argv[i], attrs[i].second.c_str());
    EXPECT_NE(This->argn[i], names_[i]) << "the browser's text was not copied";
    // Finding the address in live proves that the copy came from NPN_MemAlloc, so NPN_MemFree will
    // accept it.
    EXPECT_TRUE(browser.live.count(This->argv[i]));
  }
  EXPECT_EQ(This->parse_reply, 0);
  EXPECT_EQ(This->status, 0);
  EXPECT_EQ(This->dont_reparent, QyUndef);
  EXPECT_EQ(This->query, nullptr);
  // The other objects are told once the record is complete (and show
  // "Loading..." in the widget they create).
  ASSERT_FALSE(qy_standin().calls.empty());
  // The logged argc=3 shows that the attributes were already in the record when QypNew was called.
  EXPECT_EQ(qy_standin().calls.front(), "QypNew argc=3 state=0");
  EXPECT_EQ(This->state, LOADING);
  expect_status(labelWidgetClass, "Qy_Loading");

  EXPECT_EQ(NPP_Destroy(&npp_, nullptr), NPERR_NO_ERROR);
  EXPECT_EQ(npp_.pdata, nullptr);
  EXPECT_EQ(qy_standin().calls.back(), "QypDestroy attached=1");
  EXPECT_TRUE(browser.live.empty());
}

TEST_F(PluginTest, NewWithoutAttributes) {
  ASSERT_EQ(new_instance({}), NPERR_NO_ERROR);
  // No arrays are requested for zero attributes, which is why just one block is live.
  EXPECT_EQ(record()->argc, 0);
  EXPECT_EQ(record()->argn, nullptr);
  EXPECT_EQ(record()->argv, nullptr);
  EXPECT_EQ(browser.live.size(), 1u);  // the record only
}

// Every allocation of NPP_New in turn fails: nothing may be left behind.
TEST_F(PluginTest, NewCleansUpAfterEachFailedAllocation) {
  Pairs attrs = {{"src", "app.qy"}, {"embedded", "true"}};
  // The record, two arrays, then a name and a value per attribute.
  const long allocations = 3 + 2 * static_cast<long>(attrs.size());
  // Two attributes make 3 + 2 * 2 = 7 calls, so the rounds refuse call 1 to call 7. The counter
  // restarts in each round, which makes fail the position within this single NPP_New.
  for (long fail = 1; fail <= allocations; fail++) {
    SCOPED_TRACE("failing allocation " + std::to_string(fail));
    browser.allocations = 0;
    browser.fail_at = fail;
    // Cleared so that an empty log after the call means QypNew was not reached in this round.
    qy_standin().calls.clear();
    EXPECT_EQ(new_instance(attrs), NPERR_OUT_OF_MEMORY_ERROR);
    EXPECT_EQ(npp_.pdata, nullptr);
    EXPECT_TRUE(browser.live.empty());
    EXPECT_TRUE(qy_standin().calls.empty()) << "QypNew was called";
  }
  browser.allocations = 0;
  // Call 8 would be refused, so success together with a count of 7 proves that the loop covered
  // every allocation and that NPP_New makes no more.
  browser.fail_at = allocations + 1;
  EXPECT_EQ(new_instance(attrs), NPERR_NO_ERROR);
  EXPECT_EQ(browser.allocations, allocations);
}

// ---- the parameter file --------------------------------------------------

TEST_F(PluginTest, ParameterFileInPiecesIsJoinedBeforeParsing) {
  const std::string file = "ACTION=run\nAUTO-START=no\nAPP-GROUP=demo\n";
  struct Split {
    const char *name;
    std::vector<std::string> pieces;
  };
  // The cuts test joining: offset 5 falls inside the word ACTION, while 25 is the end of the
  // second line (11 + 14 characters). An empty piece must be taken as 0 bytes without disturbing
  // the text around it.
  std::vector<Split> splits = {
      {"one piece", {file}},
      {"three pieces", {file.substr(0, 5), file.substr(5, 20), file.substr(25)}},
      {"with empty pieces", {"", file.substr(0, 11), "", file.substr(11)}},
      {"byte by byte", {}},
  };
  // Fills the last row, left empty above, with one piece per character, 40 in all.
  for (char c : file) splits.back().pieces.push_back(std::string(1, c));
  for (const Split &split : splits) {
    SCOPED_TRACE(split.name);
    qy_standin_reset();
    ASSERT_EQ(new_instance({}), NPERR_NO_ERROR);
    EXPECT_EQ(send_file(split.pieces), NPERR_NO_ERROR);
    EXPECT_EQ(qy_standin().read_text, file);
    // The parser runs twice, first on the file's parameters and then on the element's attributes.
    // The second run happens even when there are none, hence the empty second entry.
    ASSERT_EQ(qy_standin().parsed.size(), 2u);
    EXPECT_EQ(qy_standin().parsed[0],
              (Pairs{{"ACTION", "run"}, {"AUTO-START", "no"}, {"APP-GROUP", "demo"}}));
    EXPECT_TRUE(qy_standin().parsed[1].empty());
    EXPECT_STREQ(record()->query, kRequest);
    NPP_Destroy(&npp_, nullptr);
    EXPECT_TRUE(browser.live.empty());
  }
}

// Whether the request goes out at once: only when the parameters ask for
// it; the element's attributes override the file.
TEST_F(PluginTest, StartsAtOnceOnlyWhenAskedTo) {
  struct Case {
    const char *name;
    std::string file;
    Pairs attrs;
    bool starts;
  };
  // An attribute beats the file and the file beats the default, which is not to start. In the
  // fourth row the file says yes and the attribute no, so nothing is sent; the fifth is the
  // reverse and sends. The attribute's name works in lower and upper case.
  const std::vector<Case> cases = {
      {"file asks", "ACTION=run\nAUTO-START=yes\n", {}, true},
      {"nothing said", "ACTION=run\n", {}, false},
      {"file declines", "ACTION=run\nAUTO-START=no\n", {}, false},
      {"attribute declines", "ACTION=run\nAUTO-START=yes\n", {{"auto-start", "no"}}, false},
      {"attribute asks", "ACTION=run\nAUTO-START=no\n", {{"auto-start", "yes"}}, true},
      {"attribute without the file", "ACTION=run\n", {{"AUTO-START", "yes"}}, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    qy_standin_reset();
    qy_standin().plugin_parent = page_;
    // The browser's state is reset per test, not per round, so requests of the previous case would
    // spoil the count below.
    browser.requests.clear();
    ASSERT_EQ(new_instance(c.attrs), NPERR_NO_ERROR);
    EXPECT_EQ(send_file({c.file}), NPERR_NO_ERROR);
    EXPECT_EQ(qy_standin().parsed.at(1), c.attrs);
    // Once the file has been handled the attribute copies are freed. The record must then say 0
    // and null, so that NPP_Destroy does not free them again.
    EXPECT_EQ(record()->argc, 0) << "attribute copies kept after the file";
    EXPECT_EQ(record()->argn, nullptr);
    EXPECT_STREQ(record()->query, kRequest);
    if (c.starts) {
      ASSERT_EQ(browser.requests.size(), 1u);
      EXPECT_EQ(browser.requests[0].instance, &npp_);
      EXPECT_EQ(browser.requests[0].url, kRequest);
      EXPECT_FALSE(browser.requests[0].has_target);
      // parse_reply is 0 before a request, 1 while the first piece of its reply is awaited and 2
      // once the reply has been looked at.
      EXPECT_EQ(record()->parse_reply, 1);
      EXPECT_EQ(record()->state, STARTING);
      expect_status(labelWidgetClass, "Qy_Starting");
    } else {
      EXPECT_TRUE(browser.requests.empty());
      EXPECT_EQ(record()->parse_reply, 0);
      EXPECT_EQ(record()->state, WAITING);
      expect_status(commandWidgetClass, "Qy_Start");
    }
    // The record and the request are all that remain.
    EXPECT_EQ(browser.live.size(), 2u);
    NPP_Destroy(&npp_, nullptr);
  }
}

TEST_F(PluginTest, StartButtonSendsTheRequest) {
  ASSERT_EQ(new_instance({{"width", "160"}}), NPERR_NO_ERROR);
  // Realized before the button exists, so the button, created later, must come up with a window of
  // its own.
  realize();
  ASSERT_EQ(send_file({"ACTION=run\n"}), NPERR_NO_ERROR);
  expect_status(commandWidgetClass, "Qy_Start");
  // Valid only until the click, which destroys the button. The checks after it fetch the new
  // widget from the record.
  Widget button = record()->status_widget;
  EXPECT_TRUE(XtIsRealized(button));
  EXPECT_TRUE(browser.requests.empty());

  click(button);
  ASSERT_EQ(browser.requests.size(), 1u);
  EXPECT_EQ(browser.requests[0].url, kRequest);
  EXPECT_FALSE(browser.requests[0].has_target);
  EXPECT_EQ(record()->parse_reply, 1);
  EXPECT_EQ(record()->state, STARTING);
  expect_status(labelWidgetClass, "Qy_Starting");
  EXPECT_TRUE(XtIsRealized(record()->status_widget));
  // The button is gone from the plug-in's area.
  WidgetList children = nullptr;
  Cardinal count = 0;
  Arg args[2];
  XtSetArg(args[0], XtNchildren, &children);
  XtSetArg(args[1], XtNnumChildren, &count);
  // Xt finishes destroying a widget at the end of the event's dispatch, and click has returned
  // from that by now, so a count of 1 means the old button is really gone. The children array
  // belongs to the parent and is only read.
  XtGetValues(record()->plugin_widget, args, 2);
  ASSERT_EQ(count, 1u);
  EXPECT_EQ(children[0], record()->status_widget);
}

// The button's callback run outside event dispatch (Xt then frees the
// button at once): the request goes out and the freed button is not touched.
TEST_F(PluginTest, StartCallbackOutsideEventDispatch) {
  ASSERT_EQ(new_instance({}), NPERR_NO_ERROR);
  ASSERT_EQ(send_file({"ACTION=run\n"}), NPERR_NO_ERROR);
  expect_status(commandWidgetClass, "Qy_Start");
  // Calls the callback directly and so needs no window, unlike click. The old widget may not be
  // used after this line.
  XtCallCallbacks(record()->status_widget, XtNcallback, nullptr);
  ASSERT_EQ(browser.requests.size(), 1u);
  EXPECT_EQ(browser.requests[0].url, kRequest);
  expect_status(labelWidgetClass, "Qy_Starting");
}

TEST_F(PluginTest, ParameterProblemsAreReportedAndNothingStarts) {
  struct Case {
    const char *name;
    std::function<void(QyStandin &)> setup;
    std::string file;
    std::string message;
  };
  // The rows follow the order of the steps: reading the file, parsing its parameters, parsing the
  // attributes, processing, building the request. In each row the steps before the failing one
  // succeed, so the message tells which step stopped.
  const std::vector<Case> cases = {
      {"file not readable", [](QyStandin &s) { s.read_result = 1; },
       "ACTION=run\n", "QY Plug-in: invalid file http://127.0.0.1/page/app.qy\n"},
      {"file not a parameter list", [](QyStandin &) {}, "ACTION=run\nnonsense\n",
       "QY Plug-in: invalid file http://127.0.0.1/page/app.qy\n"},
      {"file's parameters", [](QyStandin &s) { s.parse_fail_call = 1; },
       "ACTION=run\n", "QY Plug-in: invalid QY params\n"},
      {"element's parameters", [](QyStandin &s) { s.parse_fail_call = 2; },
       "ACTION=run\n", "QY Plug-in: invalid HTML params\n"},
      {"processing", [](QyStandin &s) { s.process_result = 1; }, "ACTION=run\n",
       "QY Plug-in: failed to process params\n"},
      {"request", [](QyStandin &s) { s.build_fails = true; }, "ACTION=run\n",
       "QY Plug-in: failed to make query\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    qy_standin_reset();
    qy_standin().plugin_parent = page_;
    // Runs after the reset, which would undo the settings, and before the instance is made.
    c.setup(qy_standin());
    // Asks for an immediate start, so a failure that was ignored would show up as a request.
    ASSERT_EQ(new_instance({{"AUTO-START", "yes"}}), NPERR_NO_ERROR);
    NPError result = NPERR_NO_ERROR;
    std::string err = capture_stderr([&] { result = send_file({c.file}); });
    EXPECT_EQ(result, NPERR_GENERIC_ERROR);
    EXPECT_EQ(err, c.message);
    EXPECT_TRUE(browser.requests.empty());
    EXPECT_EQ(record()->query, nullptr);
    EXPECT_EQ(record()->state, LOADING);
    expect_status(labelWidgetClass, "Qy_Loading");
    EXPECT_EQ(record()->argc, 0);
    const auto &calls = qy_standin().calls;
    // Both parameter lists must be released exactly once on each failure path, however far the
    // work had got.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "QyFreeParams"), 1);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "QyFreeReturnParams"), 1);
    EXPECT_EQ(browser.live.size(), 1u) << "only the record may remain";
    NPP_Destroy(&npp_, nullptr);
  }
}

TEST_F(PluginTest, AbortedParameterStreamFreesEverything) {
  for (NPReason reason : {NPRES_NETWORK_ERR, NPRES_USER_BREAK}) {
    SCOPED_TRACE("reason " + std::to_string(reason));
    qy_standin_reset();
    qy_standin().plugin_parent = page_;
    // File and attributes are complete and ask for a start, so the stream's reason is the only
    // thing that can hold the request back.
    ASSERT_EQ(new_instance({{"AUTO-START", "yes"}, {"ACTION", "run"}}),
              NPERR_NO_ERROR);
    NPError result = NPERR_NO_ERROR;
    std::string err = capture_stderr(
        [&] { result = send_file({"ACTION=run\n", "AUTO-START=yes\n"}, reason); });
    EXPECT_EQ(result, NPERR_GENERIC_ERROR);
    // Unlike an invalid file, an aborted transfer is reported by the return value alone.
    EXPECT_EQ(err, "");
    EXPECT_TRUE(qy_standin().read_text.empty()) << "an aborted file was read";
    EXPECT_TRUE(browser.requests.empty());
    expect_status(labelWidgetClass, "Qy_Loading");
    EXPECT_EQ(record()->argc, 0);
    EXPECT_EQ(browser.live.size(), 1u);
    NPP_Destroy(&npp_, nullptr);
  }
}

TEST_F(PluginTest, ParameterStreamAllocationFailures) {
  ASSERT_EQ(new_instance({}), NPERR_NO_ERROR);
  char mime[] = "application/x-qy";
  uint16 stype = 1;

  NPStream refused{};
  // Refuses the very next allocation, the one for the stream's buffer. The pointer must stay null
  // so that nothing later takes it for a buffer.
  browser.fail_at = browser.allocations + 1;
  EXPECT_EQ(NPP_NewStream(&npp_, mime, &refused, 0, &stype),
            NPERR_OUT_OF_MEMORY_ERROR);
  EXPECT_EQ(refused.pdata, nullptr);

  // A piece that cannot be held stops the stream; the text so far stays
  // until the stream is destroyed.
  NPStream stream{};
  stream.url = kFileUrl;
  ASSERT_EQ(NPP_NewStream(&npp_, mime, &stream, 0, &stype), NPERR_NO_ERROR);
  char first[] = "ACTION=run\n";
  char second[] = "AUTO-START=yes\n";
  EXPECT_EQ(NPP_Write(&npp_, &stream, 0, 11, first), 11);
  browser.fail_at = browser.allocations + 1;
  EXPECT_EQ(NPP_Write(&npp_, &stream, 11, 15, second), -1);
  // The old text must survive the refused growth, so the plug-in may release it only after it has
  // the larger block.
  auto *sb = static_cast<QyStreamBuf *>(stream.pdata);
  EXPECT_STREQ(sb->buffer, "ACTION=run\n");
  // The size includes the closing zero byte: 11 characters and 1 make 12.
  EXPECT_EQ(sb->size, 12u);
  EXPECT_EQ(NPP_Write(&npp_, &stream, 11, -1, second), -1);

  // Sizes at the edge of the 32-bit count: a stream that would need more
  // asks for no block at all; one that just fits asks for the largest.
  const uint32_t real_size = sb->size;
  // Pretends that 4294967286 bytes are in use. Another 10 would make 4294967296, which wraps to 0
  // in 32 bits and would yield a tiny block; another 9 make exactly 4294967295, the largest count.
  sb->size = UINT32_MAX - 9;
  long before = browser.allocations;
  EXPECT_EQ(NPP_Write(&npp_, &stream, 0, 10, second), -1);
  EXPECT_EQ(browser.allocations, before);
  // Refused on purpose: a granted block would make the plug-in copy by the pretended size, far
  // beyond the 12 bytes really there.
  browser.fail_at = browser.allocations + 1;
  EXPECT_EQ(NPP_Write(&npp_, &stream, 0, 9, second), -1);
  EXPECT_EQ(browser.last_request, UINT32_MAX);
  EXPECT_EQ(NPP_Write(&npp_, &stream, 0, 0x7FFFFFFF, second), -1);
  // The true size is put back before the stream is destroyed, so the buffer is consistent again.
  sb->size = real_size;

  EXPECT_EQ(NPP_DestroyStream(&npp_, &stream, NPRES_NETWORK_ERR),
            NPERR_GENERIC_ERROR);
  EXPECT_EQ(stream.pdata, nullptr);
  EXPECT_EQ(browser.live.size(), 1u);
}

// ---- the reply to the start request --------------------------------------

TEST_F(PluginTest, ReplyStatusAndText) {
  struct Case {
    const char *name;
    std::vector<std::string> pieces;
    std::string err;
    int status;
    bool start_again;
  };
  // Printed ahead of the reply's own text when the status is not 0.
  const std::string failed = "QY Plug-in: Application failed to start properly\n";
  // A status counts only if the first piece starts with digits and a newline; otherwise all of it
  // is text and the status stays 0, even for "7" followed by "\ntext". Larger values are capped at
  // 32767, since 65536 cut to 16 bits would be 0 and look like success. In the text, tab and
  // newline pass, a backslash is doubled and other control bytes, zero and 0xff become \x and two
  // hex digits. The length 8 keeps the zero byte inside the string.
  const std::vector<Case> cases = {
      {"started", {"0\nstarted on :3\n"}, "started on :3\n", 0, false},
      {"status line only", {"0\n"}, "", 0, false},
      {"failed", {"1\nno display\n"}, failed + "no display\n", 1, true},
      {"failed, text in pieces", {"42\nfirst ", "second\n", "third"},
       failed + "first second\nthird", 42, true},
      {"status beyond the field", {"99999999999999999999\nx"}, failed + "x", 32767, true},
      {"65536 is not success", {"65536\n"}, failed, 32767, true},
      {"no digit first", {"oops\n", "more"}, "oops\nmore", 0, false},
      {"status line split", {"7", "\ntext"}, "7\ntext", 0, false},
      {"empty first piece", {"", "3\nbody"}, "3\nbody", 0, false},
      {"terminal controls escaped",
       {"0\n\x1b]0;owned\x07 tab\tok\r\n", std::string("\x01\xff\\end\0z", 8)},
       "\\x1b]0;owned\\x07 tab\tok\\x0d\n\\x01\\xff\\\\end\\x00z", 0, false},
      {"controls in a failure", {"2\n\x1b[2J"}, failed + "\\x1b[2J", 2, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    qy_standin_reset();
    qy_standin().plugin_parent = page_;
    browser.requests.clear();
    ASSERT_EQ(new_instance({}), NPERR_NO_ERROR);
    ASSERT_EQ(send_file({"ACTION=run\nAUTO-START=yes\n"}), NPERR_NO_ERROR);
    ASSERT_EQ(browser.requests.size(), 1u);
    EXPECT_EQ(send_reply(c.pieces), c.err);
    EXPECT_EQ(record()->status, c.status);
    EXPECT_EQ(record()->parse_reply, 2);
    if (c.start_again) {
      EXPECT_EQ(record()->state, WAITING);
      expect_status(commandWidgetClass, "Qy_Start");
    } else {
      EXPECT_EQ(record()->state, STARTING);
      expect_status(labelWidgetClass, "Qy_Starting");
    }
    // A failed start only brings the button back; the plug-in does not repeat the request by
    // itself.
    EXPECT_EQ(browser.requests.size(), 1u);
    // The record and the request text remain, the latter because a press on Start sends it again.
    EXPECT_EQ(browser.live.size(), 2u);
    NPP_Destroy(&npp_, nullptr);
  }
}

// After a failed start the user presses Start again; a reply without a
// status line leaves the earlier failure standing.
TEST_F(PluginTest, RetryAfterFailedStart) {
  ASSERT_EQ(new_instance({}), NPERR_NO_ERROR);
  realize();
  ASSERT_EQ(send_file({"ACTION=run\nAUTO-START=yes\n"}), NPERR_NO_ERROR);
  send_reply({"5\nbusy\n"});
  expect_status(commandWidgetClass, "Qy_Start");
  // The button was created only now, so the server must have handled its window before click sends
  // events to it.
  XSync(display_, False);
  click(record()->status_widget);
  ASSERT_EQ(browser.requests.size(), 2u);
  // The stored request is sent again; no second parameter file is needed.
  EXPECT_EQ(browser.requests[1].url, kRequest);
  // Back from 2 to 1, so the first piece of the new reply is examined for a status line again.
  EXPECT_EQ(record()->parse_reply, 1);
  expect_status(labelWidgetClass, "Qy_Starting");
  EXPECT_EQ(send_reply({"still busy\n"}), "still busy\n");
  // A retry does not clear the status. The same kind of reply after a first start finds 0 there
  // and leaves "Starting..." in place, but here the 5 brings the button back.
  EXPECT_EQ(record()->status, 5);
  expect_status(commandWidgetClass, "Qy_Start");
}

// ---- the status widget and its resources ---------------------------------

TEST_F(PluginTest, StatusDefaultsAreAddedOncePerDisplay) {
  // The marker must be absent at first, or the checks below would prove nothing about this
  // plug-in.
  EXPECT_EQ(resource("QyPlugin_BeenHere", "QyPlugin_BeenHere"), "(none)");
  ASSERT_EQ(new_instance({}), NPERR_NO_ERROR);
  // Looked up by full path, so the defaults must match widgets at their real place in the tree.
  // Names and classes differ for button and label, Command against Label.
  const struct {
    const char *name, *cls, *value;
  } defaults[] = {
      {"qytest.page.qyPlugin.Qy_Loading.labelString", "QyTest.Form.Form.Label.LabelString",
       "Loading..."},
      {"qytest.page.qyPlugin.Qy_Starting.labelString", "QyTest.Form.Form.Label.LabelString",
       "Starting..."},
      {"qytest.page.qyPlugin.Qy_Start.labelString", "QyTest.Form.Form.Command.LabelString",
       "Start"},
      {"QyPlugin_BeenHere", "QyPlugin_BeenHere", "YES"},
      // What the Athena widgets read.
      {"qytest.page.qyPlugin.Qy_Loading.label", "QyTest.Form.Form.Label.Label",
       "Loading..."},
      {"qytest.page.qyPlugin.Qy_Starting.label", "QyTest.Form.Form.Label.Label",
       "Starting..."},
      {"qytest.page.qyPlugin.Qy_Start.label", "QyTest.Form.Form.Command.Label",
       "Start"},
  };
  for (const auto &d : defaults) EXPECT_EQ(resource(d.name, d.cls), d.value) << d.name;

  // A setting made after the defaults is not overwritten by later widgets,
  // of this instance or of another on the same display.
  XrmDatabase db = XtDatabase(display_);
  // The handle is not null, so the entry goes into the display's own database, where widgets
  // created later find it.
  XrmPutStringResource(&db, "*Qy_Start.labelString", "Go");
  XrmPutStringResource(&db, "*Qy_Start.label", "Go");
  QypSetStatusWidget(record(), WAITING);
  EXPECT_STREQ(XtName(record()->status_widget), "Qy_Start");
  EXPECT_EQ(label_of(record()->status_widget), "Go");
  NPP_t other{};
  char mime[] = "application/x-qy";
  ASSERT_EQ(NPP_New(mime, &other, NP_EMBED, 0, nullptr, nullptr, nullptr),
            NPERR_NO_ERROR);
  auto *second = static_cast<PluginInstance *>(other.pdata);
  QypSetStatusWidget(second, WAITING);
  EXPECT_EQ(resource("qytest.page.qyPlugin.Qy_Start.labelString",
                     "QyTest.Form.Form.Command.LabelString"),
            "Go");
  ASSERT_NE(second->status_widget, nullptr);
  EXPECT_EQ(label_of(second->status_widget), "Go");
  // TearDown knows only npp_, so this second record has to be freed here or it would be counted as
  // a leak.
  NPP_Destroy(&other, nullptr);
}

TEST_F(PluginTest, StatusWidgetForEachState) {
  ASSERT_EQ(new_instance({}), NPERR_NO_ERROR);
  realize();
  PluginInstance *This = record();
  // The sequence goes from button to label, from label to label and back to a button, so a widget
  // of either kind gets replaced. The first row starts from the LOADING widget that NPP_New left.
  const struct {
    PluginState state;
    WidgetClass cls;
    const char *name;
  } rows[] = {
      {WAITING, commandWidgetClass, "Qy_Start"},
      {STARTING, labelWidgetClass, "Qy_Starting"},
      {LOADING, labelWidgetClass, "Qy_Loading"},
      {WAITING, commandWidgetClass, "Qy_Start"},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.name);
    QypSetStatusWidget(This, row.state);
    EXPECT_EQ(This->state, row.state);
    expect_status(row.cls, row.name);
    EXPECT_TRUE(XtIsRealized(This->status_widget));
  }
  QypSetStatusWidget(This, RUNNING);
  EXPECT_EQ(This->state, RUNNING);
  // RUNNING has no widget of its own. The pointer must be null, since the old widget is destroyed
  // and a later change of state would otherwise touch it.
  EXPECT_EQ(This->status_widget, nullptr);
}

TEST_F(PluginTest, NoStatusWidgetWithoutPluginWidget) {
  qy_standin().plugin_parent = nullptr;
  ASSERT_EQ(new_instance({}), NPERR_NO_ERROR);
  EXPECT_EQ(record()->plugin_widget, nullptr);
  // The file is still accepted without error; only the display part is left out.
  ASSERT_EQ(send_file({"ACTION=run\n"}), NPERR_NO_ERROR);
  EXPECT_EQ(record()->status_widget, nullptr);
  EXPECT_EQ(record()->state, LOADING) << "the state moved without a widget";
  // The defaults come with the first status widget, so without one the database stays untouched.
  EXPECT_EQ(resource("QyPlugin_BeenHere", "QyPlugin_BeenHere"), "(none)");
}

}  // namespace
