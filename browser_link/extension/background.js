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
// Varnatel picks the one the user looked at last. Nothing is read from the browser but the
// active tab's address for a "take" and the tabs' navigations (the webNavigation permission,
// whose warning Chromium folds into that of "tabs"), by which Varnatel's loads are told from
// the user's; nothing of it leaves the browser but the answers above.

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

// Varnatel's tab: the tab this extension last loaded an address into. It is Varnatel's only
// while it shows what Varnatel loaded there, so that a page the user went to is never replaced.
// `loads` are the addresses (as the browser's parser writes them) of Varnatel's loads there
// that have not committed yet, oldest first (quick steps start one before the last has
// committed), and `reportedAddress` the address the last of them committed at. The browser's
// navigation events tell them from the user's: Varnatel's load commits at its own address or
// through a redirect; any other navigation that commits in the tab is the user's, and ends the
// claim. So does Varnatel's last load when it ends without a page of its own (the user stopped
// it, the server answered 204, it failed, it turned into a download), which leaves the tab at
// the page before; and, once it has committed, any address the tab shows other than that one.
const own = {
  tabId: null,
  loads: [],
  reportedAddress: null,
};

// The state each normal window was last seen in other than minimised, so that a minimised
// window is given back the state it had.
const shownStates = new Map();

let port = null;
let queued = Promise.resolve();
let reconnectDelayMs = 1000;

function Answer(id, fields) {
  if (port) {
    port.postMessage(Object.assign({ type: "answer", id }, fields));
  }
}

// Varnatel's tab, if it is still Varnatel's: it exists, and a load of Varnatel's in it has not
// committed yet or the tab still shows the address the last one committed at.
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
  if (own.loads.length > 0 || tab.url === own.reportedAddress) {
    return tab;
  }
  return null;
}

function EndClaim() {
  own.tabId = null;
  own.loads = [];
  own.reportedAddress = null;
}

// Varnatel's loads up to the one at `index` are over; the tab shows `address` when it is given.
function LoadsDone(index, address) {
  own.loads.splice(0, index + 1);
  if (address !== undefined) {
    own.reportedAddress = address;
  }
}

// The length of the text in bytes of UTF-8.
function Utf8Bytes(text) {
  return new TextEncoder().encode(text).length;
}

// Remembers the state of a window that is not minimised.
function NoteShownState(window) {
  if (window.state !== "minimized") {
    shownStates.set(window.id, window.state);
  }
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
    NoteShownState(window);
  }
  if (focus) {
    await api.windows.update(windowId, { focused: true });
  }
}

// Loads the address into Varnatel's tab, or a new one, which becomes Varnatel's. Loads run one
// after the other, so that quick steps all go to the one tab, even before the first has made
// it. Answers the host once the browser has taken the address (or refused it).
async function Load(id, address, focus) {
  const tab = await OwnTab();
  const before = { tabId: own.tabId, loads: [...own.loads], reportedAddress: own.reportedAddress };
  const loading = new URL(address).href;
  let windowId;
  try {
    if (tab) {
      // Noted before the browser starts: its events may come before the call returns.
      own.loads.push(loading);
      windowId = (await api.tabs.update(tab.id, { url: address, active: true })).windowId;
    } else {
      EndClaim();
      const windows = await api.windows.getAll({ windowTypes: ["normal"] });
      let made;
      if (windows.length === 0) {
        // Firefox takes no "focused: false"; a window made new is shown as its manager likes.
        const window = await api.windows.create(focus ? { url: address, focused: true } : { url: address });
        made = window.tabs[0];
      } else {
        made = await api.tabs.create({ url: address, active: true });
      }
      own.tabId = made.id;
      own.loads = [loading];
      windowId = made.windowId;
      // Its first events may have come before its ID was known here.
      if ((await api.tabs.get(made.id)).url === loading && own.tabId === made.id) {
        LoadsDone(own.loads.indexOf(loading), loading);
      }
    }
  } catch (error) {
    Object.assign(own, before);
    Tell(id, { ok: false, error: "failed", detail: String(error?.message ?? error) });
    return;
  }
  Tell(id, { ok: true });
  await ShowWindow(windowId, focus);
}

function Tell(id, fields) {
  if (port) {
    port.postMessage(Object.assign({ type: "opened", id }, fields));
  }
}

// Whether the navigation event is one of Varnatel's tab's page (not of a frame in it) while
// a load of Varnatel's there has not committed. A new tab's first, blank document is not one:
// Varnatel loads http and https addresses only.
function DuringOwnLoad(details) {
  return details.tabId === own.tabId && details.frameId === 0 && own.loads.length > 0 &&
         IsWebAddress(details.url);
}

// A navigation committed in Varnatel's tab: a load of Varnatel's, at its address or redirected
// (the oldest one, since loads commit in order), or else the user's.
function OnCommitted(details) {
  if (!DuringOwnLoad(details)) {
    return;
  }
  const index = own.loads.indexOf(details.url);
  const qualifiers = details.transitionQualifiers ?? [];
  if (index >= 0) {
    LoadsDone(index, details.url);
  } else if (qualifiers.includes("server_redirect") || qualifiers.includes("client_redirect")) {
    LoadsDone(0, details.url);
  } else {
    EndClaim();
  }
}

// A load of Varnatel's failed or was given up (stopped, 204, a download in Chromium): the last
// one ends the claim; an earlier one was replaced by the next step's.
function OnErrorOccurred(details) {
  if (!DuringOwnLoad(details)) {
    return;
  }
  const index = own.loads.indexOf(details.url);
  if (index === own.loads.length - 1) {
    EndClaim();
  } else if (index >= 0) {
    LoadsDone(index);
  }
}

// A load that completes with no commit seen here: one that the tab shows (it committed before
// the tab was known here), or one that left the page before in place (a download in Firefox).
function OnCompleted(details) {
  if (!DuringOwnLoad(details) || !own.loads.includes(details.url)) {
    return;
  }
  api.tabs.get(details.tabId).then((tab) => {
    const index = own.loads.indexOf(details.url);
    if (!DuringOwnLoad(details) || index < 0) {
      return;
    }
    if (tab.url === details.url) {
      LoadsDone(index, details.url);
    } else if (index === own.loads.length - 1) {
      EndClaim();
    } else {
      LoadsDone(index);
    }
  }, EndClaim);
}

// An address that differs from the tab's only in its fragment loads without a new page.
function OnReferenceFragmentUpdated(details) {
  const index = DuringOwnLoad(details) ? own.loads.indexOf(details.url) : -1;
  if (index >= 0) {
    LoadsDone(index, details.url);
  }
}

// The tabs whose address is too long to send to Varnatel, with its length in bytes, and the
// active tab of each window, kept from the browser's events: a take of such a tab is answered
// at once, without asking the browser for an address of megabytes, which can take Chromium
// most of a second.
const tooLong = new Map();
const activeTabs = new Map();

function NoteAddress(tabId, address) {
  // Three bytes at most for each UTF-16 code unit: most addresses need no counting.
  const bytes = address.length * 3 > kMaxAddressBytes ? Utf8Bytes(address) : 0;
  if (bytes > kMaxAddressBytes) {
    tooLong.set(tabId, bytes);
  } else {
    tooLong.delete(tabId);
  }
}

async function Take(id) {
  const window = await api.windows.getLastFocused();
  const bytes = tooLong.get(activeTabs.get(window.id));
  if (bytes !== undefined) {
    Answer(id, { ok: false, error: "too long", bytes });
    return;
  }
  const [tab] = await api.tabs.query({ active: true, lastFocusedWindow: true });
  if (!tab || !IsWebAddress(tab.url)) {
    Answer(id, { ok: false, error: "no web page" });
    return;
  }
  NoteAddress(tab.id, tab.url);
  if (tooLong.has(tab.id)) {
    Answer(id, { ok: false, error: "too long", bytes: tooLong.get(tab.id) });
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
    queued = queued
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

// A tab's page takes a new address by a navigation, a fragment or the history API. (The tabs'
// own update events would bring the whole tab, address and all, with every change of a title
// or a load's state: a page with an address of megabytes would keep this script busy.)
function OnAddress(details) {
  if (details.frameId === 0) {
    NoteAddress(details.tabId, details.url);
  }
}

api.webNavigation.onCommitted.addListener((details) => {
  OnAddress(details);
  OnCommitted(details);
});
api.webNavigation.onErrorOccurred.addListener(OnErrorOccurred);
api.webNavigation.onCompleted.addListener(OnCompleted);
api.webNavigation.onReferenceFragmentUpdated.addListener((details) => {
  OnAddress(details);
  OnReferenceFragmentUpdated(details);
});
api.webNavigation.onHistoryStateUpdated.addListener(OnAddress);

api.tabs.onActivated.addListener(({ tabId, windowId }) => activeTabs.set(windowId, tabId));

api.tabs.onReplaced.addListener((addedTabId, removedTabId) => {
  tooLong.delete(removedTabId);
  for (const [windowId, tabId] of activeTabs) {
    if (tabId === removedTabId) {
      activeTabs.set(windowId, addedTabId);
    }
  }
});

api.tabs.onRemoved.addListener((tabId, { windowId }) => {
  tooLong.delete(tabId);
  if (activeTabs.get(windowId) === tabId) {
    activeTabs.delete(windowId);
  }
  if (tabId === own.tabId) {
    EndClaim();
  }
});

api.windows.onRemoved.addListener((windowId) => {
  activeTabs.delete(windowId);
  shownStates.delete(windowId);
});

api.windows.onFocusChanged.addListener((windowId) => {
  if (windowId !== api.windows.WINDOW_ID_NONE) {
    TellActive();
    api.windows.get(windowId).then(NoteShownState, () => {});
  }
});

// What the events above keep, as the browser has it when this script starts.
api.tabs.query({}).then((tabs) => {
  for (const tab of tabs) {
    NoteAddress(tab.id, tab.url ?? "");
    if (tab.active && !activeTabs.has(tab.windowId)) {
      activeTabs.set(tab.windowId, tab.id);
    }
  }
}, () => {});

api.runtime.onStartup.addListener(Connect);
api.runtime.onInstalled.addListener(Connect);
Connect();
