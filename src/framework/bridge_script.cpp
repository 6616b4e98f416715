/*
 * Builds the script that links a page to native code. Calls leave as JSON text through the
 * webview's message channel, and each reply is a pair: [true, 5] resolves the promise with 5,
 * [false, "no"] rejects it with "no". Events come in through dispatch on window.__VOXLANE_IPC__,
 * which looks up the handlers in a map shared with listen and unlisten. Native code hears of an
 * event only when its first handler is added and when its last is removed.
 */
#include "framework/bridge_script.h"

#include <nlohmann/json.hpp>

namespace voxlane::framework {

namespace {
// Everything the bridge uses is captured before any page script runs, so a page cannot swap
// JSON, Promise or the message handler under it later.
constexpr std::string_view k_bridge_body = R"JS(
  'use strict';
  if (window.top !== window || Object.prototype.hasOwnProperty.call(window, '__VOXLANE__')) return;
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers.voxlane;
  if (!channel) return;
  const post = channel.postMessage.bind(channel);
  const parse = JSON.parse, stringify = JSON.stringify, freeze = Object.freeze;
  const defineProperty = Object.defineProperty, isView = ArrayBuffer.isView;
  const PromiseCtor = Promise, MapCtor = Map, ArrayFrom = Array.from, U8 = Uint8Array, Buffer = ArrayBuffer;
  const token = config.token;
  const listeners = new MapCtor();

  function invoke(cmd, args) {
    let body = args === undefined ? {} : args;
    let bytes = false;
    if (body instanceof Buffer) { body = ArrayFrom(new U8(body)); bytes = true; }
    else if (isView(body)) { body = ArrayFrom(new U8(body.buffer, body.byteOffset, body.byteLength)); bytes = true; }
    let message;
    try { message = stringify({ t: token, c: String(cmd), a: body, b: bytes }); }
    catch (e) { return PromiseCtor.reject(String(e && e.message || e)); }
    return post(message).then((reply) => {
      const r = parse(reply);
      if (r[0]) return r[1];
      throw r[1];
    });
  }

  function listen(event, handler) {
    event = String(event);
    if (typeof handler !== 'function') return PromiseCtor.reject('listen needs a handler function');
    let set = listeners.get(event);
    const first = !set;
    if (first) { set = new MapCtor(); listeners.set(event, set); }
    const key = {};
    set.set(key, handler);
    const remove = () => {
      const s = listeners.get(event);
      if (!s || !s.delete(key)) return;
      if (s.size === 0) {
        listeners.delete(event);
        invoke('plugin:event|unlisten', { event }).catch(() => {});
      }
    };
    if (!first) return PromiseCtor.resolve(remove);
    return invoke('plugin:event|listen', { event }).then(() => remove, (err) => {
      const s = listeners.get(event);
      if (s) { s.delete(key); if (s.size === 0) listeners.delete(event); }
      throw err;
    });
  }

  function unlisten(event, handler) {
    event = String(event);
    const s = listeners.get(event);
    if (!s) return;
    for (const [key, h] of s) if (h === handler) s.delete(key);
    if (s.size === 0) {
      listeners.delete(event);
      invoke('plugin:event|unlisten', { event }).catch(() => {});
    }
  }

  function emit(event, payload) {
    return invoke('plugin:event|emit', { event: String(event), payload: payload === undefined ? null : payload });
  }

  function emit_to(target, event, payload) {
    return invoke('plugin:event|emit_to',
                  { target: String(target), event: String(event), payload: payload === undefined ? null : payload });
  }

  function dispatch(event, payloadJson) {
    const s = listeners.get(event);
    if (!s) return;
    const payload = parse(payloadJson);
    for (const h of ArrayFrom(s.values())) {
      try { h(freeze({ event, payload })); } catch (e) { console.error(e); }
    }
  }

  document.addEventListener('mousedown', (e) => {
    if (e.button !== 0 || e.detail !== 1) return;
    const t = e.target;
    if (t && t.closest && t.closest('[data-voxlane-drag-region]')) {
      invoke('plugin:window|start_dragging', {}).catch(() => {});
    }
  }, true);

  // A window shaped to what its page draws hears when that may have changed: the document changed,
  // or a transition or animation runs (every frame until the last one ends), one notice a frame.
  if (config.shapes) {
    let queued = false, running = 0;
    const frame = window.requestAnimationFrame.bind(window);
    const notice = () => {
      if (queued) return;
      queued = true;
      frame(() => {
        queued = false;
        invoke(config.shapeNotice, {}).catch(() => {});
        if (running > 0) notice();
      });
    };
    const begin = () => { running += 1; notice(); };
    const end = () => { running = running > 0 ? running - 1 : 0; notice(); };
    for (const e of ['transitionrun', 'animationstart']) document.addEventListener(e, begin, true);
    for (const e of ['transitionend', 'transitioncancel', 'animationend', 'animationcancel'])
      document.addEventListener(e, end, true);
    new MutationObserver(notice).observe(document, { subtree: true, childList: true, attributes: true, characterData: true });
    notice();
  }

  const api = freeze({ invoke, listen, unlisten, emit, emit_to, label: config.label });
  defineProperty(window, '__VOXLANE__', { value: api, writable: false, configurable: false, enumerable: false });
  defineProperty(window, '__VOXLANE_IPC__',
                 { value: freeze({ dispatch }), writable: false, configurable: false, enumerable: false });
)JS";
}  // namespace

// The body returns early in a subframe, when the bridge is already there, or without the message
// channel. A handler is stored before the native listen call is answered, so an event arriving in
// between is not missed; a rejection takes it out again. Each listen call has its own key: the
// same handler added twice runs twice, its remover drops one entry and unlisten drops both. Byte
// arguments travel as number lists with b set, so the bytes 1 and 2 become [1,2]. Shape notices
// are merged: ten changes before the next frame make one call, and a running transition asks again
// each frame.
std::string bridge_script(std::string_view label, std::string_view token, bool reports_shape) {
    // These key names are read by the body as config.label, config.token and so on, so a rename
    // must be made in both places.
    nlohmann::json config{{"label", std::string(label)},
                          {"token", std::string(token)},
                          {"shapes", reports_shape},
                          {"shapeNotice", std::string(k_shape_notice)}};
    // The body needs this enclosing function: its early return statements are legal only inside
    // one, 'use strict' applies as the function's first statement, and config with its token stays
    // a parameter instead of a global.
    std::string script = "(function (config) {";
    script += k_bridge_body;
    script += "})(";
    script += config.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
    script += ");\n";
    return script;
}

}  // namespace voxlane::framework
