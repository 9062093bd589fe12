// Page tests never reach the network: a page that fetches (the credits list) meets a
// refusal, as it would offline; a test that needs answers stubs fetch itself.
globalThis.fetch = () => Promise.reject(new TypeError('no network in page tests'));
