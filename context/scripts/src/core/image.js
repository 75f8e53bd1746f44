// Pictures held by the shell (window, tray and menu icons).
//
// Commands (argument object after the name):
//   plugin:image|new         { rgba: number[], width: number, height: number }  -> rid
//   plugin:image|from_bytes  { bytes: number[] }   (an encoded PNG or ICO file)  -> rid
//   plugin:image|from_path   { path: string }                                     -> rid
//   plugin:image|rgba        { rid: number }  -> number[] (width * height * 4 bytes, RGBA, rows top down)
//   plugin:image|size        { rid: number }  -> { width: number, height: number }
// Byte lists travel as JSON arrays of numbers 0..255.
//
// Icon, the wire form of an icon argument elsewhere (menu, tray, window):
//   number (the rid of an Image) | string (a file path) | number[] (an encoded PNG or ICO file) |
//   { rgba: number[], width: number, height: number } | null (no icon).

import { Resource, invoke } from "./core.js";

/** Bytes as a JSON-friendly array of numbers. */
export function bytesToWire(bytes) {
  if (bytes instanceof ArrayBuffer) return Array.from(new Uint8Array(bytes));
  if (ArrayBuffer.isView(bytes)) return Array.from(new Uint8Array(bytes.buffer, bytes.byteOffset, bytes.byteLength));
  if (Array.isArray(bytes)) return bytes.map((b) => Number(b) & 0xff);
  throw new TypeError("expected bytes (Uint8Array, ArrayBuffer or number[])");
}

export class Image extends Resource {
  static async new(rgba, width, height) {
    const rid = await invoke("plugin:image|new", { rgba: bytesToWire(rgba), width, height });
    return new Image(rid);
  }

  static async fromBytes(bytes) {
    return new Image(await invoke("plugin:image|from_bytes", { bytes: bytesToWire(bytes) }));
  }

  static async fromPath(path) {
    return new Image(await invoke("plugin:image|from_path", { path }));
  }

  async rgba() {
    return Uint8Array.from(await invoke("plugin:image|rgba", { rid: this.rid }));
  }

  async size() {
    return invoke("plugin:image|size", { rid: this.rid });
  }
}

/** The wire form of an icon argument (see the top of this file). */
export function iconToWire(icon) {
  if (icon === undefined || icon === null) return null;
  if (icon instanceof Resource) return icon.rid;
  if (typeof icon === "number") return icon;
  if (typeof icon === "string") return icon;
  if (icon instanceof ArrayBuffer || ArrayBuffer.isView(icon) || Array.isArray(icon)) return bytesToWire(icon);
  if (typeof icon === "object" && icon.rgba !== undefined) {
    return { rgba: bytesToWire(icon.rgba), width: icon.width, height: icon.height };
  }
  throw new TypeError("unsupported icon value");
}
