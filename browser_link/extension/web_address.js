// Varnatel's browser link: which addresses the extension loads and reports.
//
// A script of its own so that the tests can run it in a page of the real browsers against the
// table of addresses that Varnatel's own judgement is tested with. The extension loads it
// before background.js: Firefox through the manifest's background.scripts, Chromium's service
// worker through importScripts.

"use strict";

const kWebScheme = /^https?:$/;

// Whether the text is an http or https address as the browser's own parser reads it.
function IsWebAddress(text) {
  if (typeof text !== "string") {
    return false;
  }
  try {
    return kWebScheme.test(new URL(text).protocol);
  } catch {
    return false;
  }
}
