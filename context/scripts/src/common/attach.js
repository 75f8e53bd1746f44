// Adds a namespace to the page API made by the core bundle, which runs first.

/**
 * Defines `window.__DESKTOP__[name]` as the frozen result of `build()`: read-only and
 * non-enumerable. Does nothing (and does not call `build`) when the page has no API object,
 * when the name is taken, or when the object takes no new properties.
 */
export function attachNamespace(name, build) {
  const api = window.__DESKTOP__;
  if (api === null || (typeof api !== "object" && typeof api !== "function")) return;
  if (Object.prototype.hasOwnProperty.call(api, name) || !Object.isExtensible(api)) return;
  Object.defineProperty(api, name, {
    value: Object.freeze(build()),
    writable: false,
    enumerable: false,
    configurable: false,
  });
}
