// Varnatel's browser link: the side inside the browser.
//
// It speaks only with its native messaging host (com.tovrane.varnatel), which the browser
// starts for it; no page and no other extension can reach it, since it listens for nothing
// else. The host passes on what the running Varnatel asks:
//   {type: "open", address}  load the address into Varnatel's tab and bring it forward
//   {type: "take", id}       answer {type: "answer", id, ok, address?, error?} with the
//                            address of the active tab
// The host tells Varnatel that an address is taken once it has passed it on: the browser's
// own work (the tab, the window manager) can take longer than Varnatel waits for the link
// before it opens the address its usual way, which would open it twice. The extension
// tells the host when one of the browser's windows becomes active ({type: "active"}), so that
// with several browsers Varnatel picks the one the user looked at last. Nothing is read from
// the browser except the active tab's address for a "take".

"use strict";

// IsWebAddress comes from web_address.js, which Firefox loads before this script (the
// manifest's background.scripts); Chromium's service worker starts from this script alone.
if (typeof importScripts === "function") {
  importScripts("web_address.js");
}

const api = globalThis.browser ?? globalThis.chrome;
const kHostName = "com.tovrane.varnatel";

// Varnatel's tab: the tab this extension last loaded an address into, and what the browser
// reported as that tab's address once the load finished. A tab whose address has changed since
// was taken elsewhere by the user and is never replaced. While a load runs, `loadingAddress` is
// the address as the browser parses it, and `replacedAddresses` the tab's addresses before the
// load (as last seen here, and as the browser had it when it took the new address): a load
// that is still running when the next one starts is stopped, and the browser reports that
// stopped load as complete, with the tab still at a replaced address.
const own = {
  tabId: null,
  loading: false,
  loadingAddress: null,
  replacedAddresses: [],
  reportedAddress: null,
};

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

// Loads the address into Varnatel's tab. Loads run one after the other, so that quick steps
// all go to the one tab, even before the first has made it.
async function Load(address) {
  let tab = await OwnTab();
  const replacedAddresses = [];
  if (tab) {
    replacedAddresses.push(tab.url);
    tab = await api.tabs.update(tab.id, { url: address, active: true });
    replacedAddresses.push(tab.url);
  } else {
    const windows = await api.windows.getAll({ windowTypes: ["normal"] });
    if (windows.length === 0) {
      const window = await api.windows.create({ url: address, focused: true });
      tab = window.tabs[0];
    } else {
      tab = await api.tabs.create({ url: address, active: true });
    }
  }
  own.tabId = tab.id;
  own.loading = true;
  own.loadingAddress = new URL(address).href;
  own.replacedAddresses = replacedAddresses;
  own.reportedAddress = null;
  // The load may have finished before its tab was known here.
  const now = await api.tabs.get(tab.id);
  if (now.status === "complete") {
    Completed(now);
  }
  await api.windows.update(tab.windowId, { focused: true });
}

// Takes the tab's completion as the end of the running load, unless it is the completion of
// the stopped load before it, which reports a replaced address. Firefox also completes a new
// tab's first, blank document before the address's load starts; only http and https addresses
// are ever loaded here, so that completion is not ours either.
function Completed(tab) {
  if (tab.id !== own.tabId || !own.loading || !IsWebAddress(tab.url)) {
    return;
  }
  if (own.replacedAddresses.includes(tab.url) && tab.url !== own.loadingAddress) {
    return;
  }
  own.loading = false;
  own.reportedAddress = tab.url;
}

async function Take(id) {
  const [tab] = await api.tabs.query({ active: true, lastFocusedWindow: true });
  if (!tab || !IsWebAddress(tab.url)) {
    Answer(id, { ok: false, error: "the active tab shows no web page" });
    return;
  }
  Answer(id, { ok: true, address: tab.url });
}

function OnHostMessage(message) {
  reconnectDelayMs = 1000;
  if (typeof message !== "object" || message === null) {
    return;
  }
  if (message.type === "open") {
    if (!IsWebAddress(message.address)) {
      return;
    }
    const address = message.address;
    loads = loads.then(() => Load(address)).catch((error) => console.error("Varnatel link:", error));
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
