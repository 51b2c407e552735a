#include "platform/gtk/bridge_script.hpp"

#include "common/json.hpp"

namespace tw {
namespace {

// Messages go out as JSON text, so the host reads exactly what JSON.stringify wrote (key order,
// toJSON, dropped undefined). Every answer is a JSON text {"ok":true,"value":...} or
// {"ok":false,"error":"..."}, which the host sends as the reply's error message (never as a
// script value: see send_reply_text in gtk_shell.cpp), so it arrives as the message of the
// rejection; a failure rejects with the plain text. A rejection that carries no envelope is the
// web view's own and rejects with its message. Handlers get {event, payload, source}. Nothing
// here is writable from the page, so a script cannot swap the transport under the page's own
// modules.
constexpr const char* kBody = R"JS(
((LABEL) => {
  if (window.__TW_SHELL__ || !window.webkit || !window.webkit.messageHandlers ||
      !window.webkit.messageHandlers.twShell) return;
  const handler = window.webkit.messageHandlers.twShell;
  const parse = JSON.parse;
  const opened = (text) => {
    let envelope = null;
    try { envelope = parse(text); } catch (_) { return null; }
    return envelope !== null && typeof envelope === 'object' && typeof envelope.ok === 'boolean'
      ? envelope : null;
  };
  const settle = (envelope, text) => {
    if (envelope === null) throw String(text);
    if (envelope.ok) return envelope.value;
    throw String(envelope.error);
  };
  const call = (message) => handler.postMessage(JSON.stringify(message)).then(
    (text) => settle(opened(text), text),
    (failure) => {
      const text = failure !== null && typeof failure === 'object' ? failure.message : failure;
      return settle(opened(text), text);
    });
  const listeners = new Map();
  const deliver = (event, payloadText, source) => {
    const set = listeners.get(event);
    if (!set || set.size === 0) return;
    let payload = null;
    try { payload = JSON.parse(payloadText); } catch (_) { return; }
    const e = source ? { event, payload, source } : { event, payload };
    for (const h of Array.from(set)) {
      try { h(e); } catch (err) { console.error('shell event handler failed:', err); }
    }
  };
  const shell = Object.freeze({
    label: LABEL,
    invoke: (cmd, args) => call({ kind: 'invoke', cmd: String(cmd), args: args === undefined ? {} : args }),
    listen: (event, h) => {
      const name = String(event);
      if (!listeners.has(name)) listeners.set(name, new Set());
      const entry = (e) => h(e);
      listeners.get(name).add(entry);
      return Promise.resolve(() => { const s = listeners.get(name); if (s) s.delete(entry); });
    },
    emit: (event, payload, target) => call({ kind: 'emit', event: String(event),
      payload: payload === undefined ? null : payload, target: target === undefined ? null : target }),
    op: (name, args) => call({ kind: 'op', name: String(name), args: args === undefined ? {} : args }),
  });
  Object.defineProperty(window, '__TW_SHELL_DELIVER__', { value: deliver });
  Object.defineProperty(window, '__TW_SHELL__', { value: shell });
})
)JS";

}  // namespace

std::string bridge_script_source(const std::string& label) {
    return std::string(kBody) + "(" + Json(label).dump(-1, ' ', true) + ");\n";
}

}  // namespace tw
