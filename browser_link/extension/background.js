// Varnatel's browser link: the side inside the browser.
//
// It speaks only with its native messaging host (com.tovrane.varnatel), which the browser
// starts for it; no page and no other extension can reach it, since it listens for nothing
// else. The messages are listed once, in local_ipc/link_messages.h; this side of them:
//   {type: "open", id, address, focus}  load the address into Varnatel's tab, make the tab
//       active and, with focus, its window; answer {type: "opened", id, ok, error?, detail?}
//       once the browser has taken the address (the tab's update or creation resolved, not the
//       page's load), or refused it ("invalid": the browser's own parser; "failed")
//   {type: "take", id}  answer {type: "answer", id, ok, address?, error?, bytes?} with the
//       address of the active tab ("no web page"; "too long" beyond kMaxAddressBytes)
// The host tells Varnatel that an address is passed on before the browser has done anything
// with it: the browser's own work can take longer than Varnatel waits for the link before it
// opens the address its usual way. The verdict follows. The extension tells the host when one
// of the browser's windows becomes active ({type: "active"}), so that with several browsers
// Varnatel picks the one the user looked at last. Nothing is read from the browser except the
// active tab's address for a "take".

"use strict";

// IsWebAddress comes from web_address.js, which Firefox loads before this script (the
// manifest's background.scripts); Chromium's service worker starts from this script alone.
if (typeof importScripts === "function") {
  importScripts("web_address.js");
}

const api = globalThis.browser ?? globalThis.chrome;
const kHostName = "com.tovrane.varnatel";
// The longest address sent to Varnatel, in bytes of UTF-8 (kMaxLinkAddressBytes): the most
// that Varnatel can open. A page can make its own address far longer.
const kMaxAddressBytes = 131071;

// Varnatel's tab: the tab this extension last loaded an address into, and what the browser
// reported as that tab's address once the load finished. The tab is Varnatel's only while it
// shows what Varnatel loaded: a tab whose address has changed since was taken elsewhere by the
// user and is never replaced, and a load that ends with the tab still at the page before it
// (stopped with Escape, failed, turned into a download, answered 204) ends the claim too, so
// that the user's next navigation in that tab is never taken for Varnatel's. While a load runs,
// `loadingAddress` is the address as the browser parses it, and `replacedAddresses` the tab's
// addresses before the load (as last seen here, and as the browser had it when it took the new
// address). A load of Varnatel's that is still running when the next one starts is stopped by
// it, and the browser reports that stopped load as complete, with the tab still at a replaced
// address: `supersededLoads` counts those completions, which are not the end of the claim.
const own = {
  tabId: null,
  loading: false,
  loadingAddress: null,
  replacedAddresses: [],
  supersededLoads: 0,
  reportedAddress: null,
};

// The state each normal window was last seen in other than minimised, so that a minimised
// window is given back the state it had.
const shownStates = new Map();

let port = null;
let loads = Promise.resolve();
let reconnectDelayMs = 1000;

function Answer(id, fields) {
  if (port) {
    port.postMessage(Object.assign({ type: "answer", id }, fields));
  }
}

// Whether the tab is still Varnatel's: it exists, and its address is the one the browser
// reported after the last load, or that load has not finished yet.
async function OwnTab() {
  if (own.tabId === null) {
    return null;
  }
  let tab;
  try {
    tab = await api.tabs.get(own.tabId);
  } catch {
    return null;
  }
  if (own.loading || tab.url === own.reportedAddress) {
    return tab;
  }
  return null;
}

// The length of the text in bytes of UTF-8.
function Utf8Bytes(text) {
  return new TextEncoder().encode(text).length;
}

// Brings the tab's window up for the step: a minimised window is given back the state it had
// (and may take the focus with it, as the window manager decides); with `focus`, the window
// becomes the active one. Otherwise the window is neither raised nor focused, so that the
// keyboard stays where the user is.
async function ShowWindow(windowId, focus) {
  const window = await api.windows.get(windowId);
  if (window.state === "minimized") {
    await api.windows.update(windowId, { state: shownStates.get(windowId) ?? "normal" });
  } else {
    shownStates.set(windowId, window.state);
  }
  if (focus) {
    await api.windows.update(windowId, { focused: true });
  }
}

// Loads the address into Varnatel's tab, or a new one, which becomes Varnatel's. Loads run one
// after the other, so that quick steps all go to the one tab, even before the first has made
// it. Answers the host once the browser has taken the address (or refused it).
async function Load(id, address, focus) {
  let tab = await OwnTab();
  const replacedAddresses = [];
  try {
    if (tab) {
      replacedAddresses.push(tab.url);
      if (own.loading) {
        ++own.supersededLoads;
      }
      tab = await api.tabs.update(tab.id, { url: address, active: true });
      replacedAddresses.push(tab.url);
    } else {
      const windows = await api.windows.getAll({ windowTypes: ["normal"] });
      if (windows.length === 0) {
        // Firefox takes no "focused: false"; a window made new is shown as its manager likes.
        const window = await api.windows.create(focus ? { url: address, focused: true } : { url: address });
        tab = window.tabs[0];
      } else {
        tab = await api.tabs.create({ url: address, active: true });
      }
      own.supersededLoads = 0;
    }
  } catch (error) {
    Tell(id, { ok: false, error: "failed", detail: String(error?.message ?? error) });
    return;
  }
  own.tabId = tab.id;
  own.loading = true;
  own.loadingAddress = new URL(address).href;
  own.replacedAddresses = replacedAddresses;
  own.reportedAddress = null;
  Tell(id, { ok: true });
  // The load may have finished before its tab was known here.
  const now = await api.tabs.get(tab.id);
  if (now.status === "complete") {
    Completed(now);
  }
  await ShowWindow(tab.windowId, focus);
}

function Tell(id, fields) {
  if (port) {
    port.postMessage(Object.assign({ type: "opened", id }, fields));
  }
}

// Takes the tab's completion as the end of the running load. One that leaves the tab at a page
// from before the load is the end of a superseded load of Varnatel's, or else of this load,
// stopped, failed or turned into a download: then the tab is Varnatel's no more. Firefox also
// completes a new tab's first, blank document before the address's load starts; only http and
// https addresses are ever loaded here, so that completion is not ours either.
function Completed(tab) {
  if (tab.id !== own.tabId || !own.loading || !IsWebAddress(tab.url)) {
    return;
  }
  if (own.replacedAddresses.includes(tab.url) && tab.url !== own.loadingAddress) {
    if (own.supersededLoads > 0) {
      --own.supersededLoads;
      return;
    }
    own.tabId = null;
    own.loading = false;
    return;
  }
  own.loading = false;
  own.supersededLoads = 0;
  own.reportedAddress = tab.url;
}

async function Take(id) {
  const [tab] = await api.tabs.query({ active: true, lastFocusedWindow: true });
  if (!tab || !IsWebAddress(tab.url)) {
    Answer(id, { ok: false, error: "no web page" });
    return;
  }
  const bytes = Utf8Bytes(tab.url);
  if (bytes > kMaxAddressBytes) {
    Answer(id, { ok: false, error: "too long", bytes });
    return;
  }
  Answer(id, { ok: true, address: tab.url });
}

function OnHostMessage(message) {
  reconnectDelayMs = 1000;
  if (typeof message !== "object" || message === null) {
    return;
  }
  if (message.type === "open" && Number.isInteger(message.id)) {
    const { id, address } = message;
    if (!IsWebAddress(address)) {
      Tell(id, { ok: false, error: "invalid" });
      return;
    }
    loads = loads
      .then(() => Load(id, address, message.focus === true))
      .catch((error) => console.error("Varnatel link:", error));
  } else if (message.type === "take" && Number.isInteger(message.id)) {
    Take(message.id).catch((error) => Answer(message.id, { ok: false, error: String(error) }));
  }
}

function TellActive() {
  if (port) {
    port.postMessage({ type: "active" });
  }
}

function Connect() {
  if (port) {
    return;
  }
  try {
    port = api.runtime.connectNative(kHostName);
  } catch {
    port = null;
    setTimeout(Connect, reconnectDelayMs);
    return;
  }
  port.onMessage.addListener(OnHostMessage);
  port.onDisconnect.addListener(() => {
    port = null;
    // The host ended (the browser's profile closing, or Varnatel's host replaced): try again
    // later, less often each time it fails at once.
    setTimeout(Connect, reconnectDelayMs);
    reconnectDelayMs = Math.min(reconnectDelayMs * 2, 60000);
  });
  api.windows.getLastFocused().then((window) => {
    if (window && window.focused) {
      TellActive();
    }
  }, () => {});
}

api.tabs.onUpdated.addListener((tabId, changeInfo, tab) => {
  if (changeInfo.status === "complete") {
    Completed(tab);
  }
});

api.tabs.onRemoved.addListener((tabId) => {
  if (tabId === own.tabId) {
    own.tabId = null;
  }
});

api.windows.onFocusChanged.addListener((windowId) => {
  if (windowId !== api.windows.WINDOW_ID_NONE) {
    TellActive();
  }
});

api.runtime.onStartup.addListener(Connect);
api.runtime.onInstalled.addListener(Connect);
Connect();
