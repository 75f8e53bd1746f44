// File paths, worked out by the shell on the machine's own rules.
//
// Commands (argument object after the name):
//   plugin:path|resolve_directory  { directory: number, path: string | null }  -> string
//   plugin:path|resolve            { paths: string[] }                  -> string (absolute)
//   plugin:path|normalize          { path: string }                     -> string
//   plugin:path|join               { paths: string[] }                  -> string
//   plugin:path|dirname            { path: string }                     -> string
//   plugin:path|extname            { path: string }                     -> string (without the dot)
//   plugin:path|basename           { path: string, ext: string | null } -> string (ext removed when it ends the name)
//   plugin:path|is_absolute        { path: string }                     -> boolean
// `directory` is a BaseDirectory number (below); `path`, when given, is joined to that directory.

import { invoke } from "./core.js";

export const BaseDirectory = Object.freeze({
  Audio: 1,
  Cache: 2,
  Config: 3,
  Data: 4,
  LocalData: 5,
  Document: 6,
  Download: 7,
  Picture: 8,
  Public: 9,
  Video: 10,
  Resource: 11,
  Temp: 12,
  AppConfig: 13,
  AppData: 14,
  AppLocalData: 15,
  AppCache: 16,
  AppLog: 17,
  Desktop: 18,
  Executable: 19,
  Font: 20,
  Home: 21,
  Runtime: 22,
  Template: 23,
});

function directory(which, path = null) {
  return invoke("plugin:path|resolve_directory", { directory: which, path });
}

export const audioDir = () => directory(BaseDirectory.Audio);
export const cacheDir = () => directory(BaseDirectory.Cache);
export const configDir = () => directory(BaseDirectory.Config);
export const dataDir = () => directory(BaseDirectory.Data);
export const localDataDir = () => directory(BaseDirectory.LocalData);
export const documentDir = () => directory(BaseDirectory.Document);
export const downloadDir = () => directory(BaseDirectory.Download);
export const pictureDir = () => directory(BaseDirectory.Picture);
export const publicDir = () => directory(BaseDirectory.Public);
export const videoDir = () => directory(BaseDirectory.Video);
export const resourceDir = () => directory(BaseDirectory.Resource);
export const resolveResource = (resourcePath) => directory(BaseDirectory.Resource, resourcePath);
export const tempDir = () => directory(BaseDirectory.Temp);
export const appConfigDir = () => directory(BaseDirectory.AppConfig);
export const appDataDir = () => directory(BaseDirectory.AppData);
export const appLocalDataDir = () => directory(BaseDirectory.AppLocalData);
export const appCacheDir = () => directory(BaseDirectory.AppCache);
export const appLogDir = () => directory(BaseDirectory.AppLog);
export const desktopDir = () => directory(BaseDirectory.Desktop);
export const executableDir = () => directory(BaseDirectory.Executable);
export const fontDir = () => directory(BaseDirectory.Font);
export const homeDir = () => directory(BaseDirectory.Home);
export const runtimeDir = () => directory(BaseDirectory.Runtime);
export const templateDir = () => directory(BaseDirectory.Template);

/** The path separator and the list delimiter of the machine (a Linux desktop). */
export const sep = () => "/";
export const delimiter = () => ":";

export async function resolve(...paths) {
  return invoke("plugin:path|resolve", { paths });
}

export async function normalize(path) {
  return invoke("plugin:path|normalize", { path });
}

export async function join(...paths) {
  return invoke("plugin:path|join", { paths });
}

export async function dirname(path) {
  return invoke("plugin:path|dirname", { path });
}

export async function extname(path) {
  return invoke("plugin:path|extname", { path });
}

export async function basename(path, ext) {
  return invoke("plugin:path|basename", { path, ext: ext ?? null });
}

export async function isAbsolute(path) {
  return invoke("plugin:path|is_absolute", { path });
}
