// The voice settings in the launcher's real main window under Xvfb, with WebKit's stand-in capture
// devices, signed in against the stand-in services: opening Voice Chat opens the microphone once
// so the device names appear, the level meter moves while testing, leaving the section leaves no
// live track, and the chat window may not open the microphone. Prints PASS or FAIL per check,
// saves screenshots and exits with 0 when every check passed.
#include <string>

#include "platform/gtk/gtk_shell.hpp"
#include "smoke_kit.hpp"

namespace {

using namespace smoke;

// Counts the page's requests for the microphone and keeps every stream it got, so the test can
// see how often the section asked and whether a track is still live.
constexpr const char* WATCH_MICROPHONE =
    "if (!navigator.mediaDevices) return 'no media devices';"
    " if (!window.__voice) {"
    "   const proto = Object.getPrototypeOf(navigator.mediaDevices);"
    "   const ask = proto.getUserMedia; window.__voice = { asks: 0, streams: [] };"
    "   proto.getUserMedia = async function (c) { window.__voice.asks++;"
    "     const s = await ask.call(this, c); window.__voice.streams.push(s); return s; };"
    " }"
    " return String(navigator.mediaDevices.getUserMedia).includes('asks');";

// An expression with neither "return" nor a semicolon, so that callers can build a comparison
// around it. It reads window.__voice and throws in a page where the watcher has not run. Streams
// stay in the list for good, but a stopped track's readyState is 'ended', so it no longer counts.
constexpr const char* LIVE_TRACKS =
    "window.__voice.streams.flatMap((s) => s.getTracks()).filter((t) => t.readyState === "
    "'live').length";

std::string section_shown(const std::string& label) {
    // With no active tab, "?." gives undefined and the comparison is simply false instead of
    // throwing. dump() turns the label into a quoted, escaped script string.
    return "return document.querySelector('.settings-tab.active')?.textContent === " +
           tw::Json(label).dump() + ";";
}

// The steps build on each other through the page's window.__voice and whatever the last step left
// open. The watcher has to be in place before Voice Chat opens, or its first request would go
// uncounted. Each step must call next on every path, also after a failed check.
void build_flow(Flow& flow) {
    flow.then("sign in", sign_in)
        .then("watch the microphone",
              [](Done next) {
                  // The script can run again without harm: the window.__voice guard keeps
                  // getUserMedia from being wrapped twice, which would count one request as two.
                  // It ends by looking for "asks" in the function's source text, which only the
                  // wrapper contains.
                  expect_js("the page's microphone requests are counted", "main", WATCH_MICROPHONE,
                            5, next);
              })
        .then("open the settings",
              [](Done next) {
                  js("main", click("[aria-label=\"Tarnwick menu\"]"), [next](const std::string&) {
                      // The result is ignored here: if the item was never pressed, the check for
                      // the dialog below fails anyway.
                      wait_js("main", click_text("[role=\"menuitem\"]", "Settings"), 5,
                              [next](bool, const std::string&) {
                                  expect_js("the settings dialog opens", "main",
                                            present("[role=\"dialog\"][aria-label=\"Settings\"]"),
                                            10, next);
                              });
                  });
              })
        .then("open Voice Chat",
              [](Done next) {
                  js("main", click_text(".settings-tab", "Voice Chat"), [next](const std::string&) {
                      expect_js("the Voice Chat section shows", "main", section_shown("Voice Chat"),
                                10, next);
                  });
              })
        .then("the names appear after one probe",
              [](Done next) {
                  // The 'default' entry, empty names and numbered ones such as "Microphone 1" do
                  // not count, so one option with a real device name is needed.
                  expect_js(
                      "the input list names the stand-in microphones", "main",
                      "const s = document.querySelector('select[aria-label=\"Input device\"]');"
                      " return !!s && [...s.options].some((o) => o.value !== 'default' && "
                      "o.text !== '' && !/^Microphone \\d+$/.test(o.text));",
                      20, [next] {
                          // A second probe would come right after the first: give it time.
                          later(1500, [next] {
                              // Exactly one request: 0 fails as well as 2. The probe's stream is
                              // still in the list, so a live count of 0 means its tracks were
                              // stopped.
                              expect_js("the microphone was opened once, and closed again", "main",
                                        std::string("return window.__voice.asks === 1 && ") +
                                            LIVE_TRACKS + " === 0;",
                                        5, [next] {
                                            // This would also hold on a page without any buttons;
                                            // it means something because the section was seen open
                                            // before.
                                            expect_js("nothing asks to show the microphones",
                                                      "main",
                                                      "return ![...document.querySelectorAll("
                                                      "'button')].some((b) => b.textContent "
                                                      "=== 'Show My Microphones');",
                                                      5, next);
                                        });
                          });
                      });
              })
        .then("test the microphone",
              [](Done next) {
                  // The test is left running at the end of this step, since the next one needs a
                  // live track to lose.
                  js("main", click_text("button", "Test Microphone"), [next](const std::string&) {
                      // A missing meter gives Number(undefined), which is NaN, and a missing value
                      // gives Number(null), which is 0; neither is above 0.
                      expect_js("the meter moves", "main",
                                "return Number(document.querySelector('[role=\"meter\"]')"
                                "?.getAttribute('aria-valuenow')) > 0;",
                                20, [next] {
                                    screenshot("voice-testing");
                                    // Two streams are listed by now, the probe's with ended tracks
                                    // and the test's with a live one, so the count is 0 + 1 = 1.
                                    expect_js("a track is live while testing", "main",
                                              std::string("return ") + LIVE_TRACKS + " === 1;", 5,
                                              next);
                                });
                  });
              })
        .then("leave the section",
              [](Done next) {
                  js("main", click_text(".settings-tab", "App"), [next](const std::string&) {
                      // The count was 1 a step ago, so 0 shows that switching tabs alone ended the
                      // running test.
                      expect_js("leaving Voice Chat leaves no live track", "main",
                                std::string("return ") + LIVE_TRACKS + " === 0;", 10, [next] {
                                    screenshot("voice-left");
                                    next();
                                });
                  });
              })
        .then("the chat window asks for the microphone", [](Done next) {
            js("main", click("[role=\"dialog\"] [aria-label=\"Close\"]"),
               [next](const std::string&) {
                   js("main", click(".fp-chats"), [next](const std::string& clicked) {
                       check(clicked == "true", "the friends column's Chats button", clicked);
                       wait_until(
                           [] { return shell().exists("chat"); }, 10,
                           [next](bool opened) {
                               check(opened, "\"chat\" opens");
                               // Until a chat entry exists the answer is 'loading', so the request
                               // is made from a page that has come up. Only NotAllowedError gives
                               // true; another failure, such as no device found, gives false and
                               // does not pass for a refusal. A stream that is granted is stopped
                               // at once.
                               wait_js(
                                   "chat",
                                   "if (!document.querySelector('.chat-entry')) return 'loading';"
                                   " try { const s = await navigator.mediaDevices.getUserMedia("
                                   "{ audio: true }); s.getTracks().forEach((t) => t.stop());"
                                   " return 'granted'; } catch (e) { return e.name === "
                                   "'NotAllowedError'; }",
                                   20, [next](bool refused, const std::string& answer) {
                                       check(refused, "getUserMedia from \"chat\" is refused",
                                             answer);
                                       next();
                                   });
                           });
                   });
               });
        });
}

}  // namespace

// The mock devices supply the names and the sound level the checks wait for, so the machine needs
// no microphone.
int main(int argc, char** argv) {
    smoke::run_launcher(argc, argv, "voice-smoke", build_flow, {.mock_capture_devices = true});
}
