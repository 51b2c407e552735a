// The build's list of the page's packages and the host's libraries (web/scripts/licences.mjs).
declare module 'virtual:tw-notices' {
  export const packages: Array<{ name: string; version: string; license: string; homepage: string | null; text: string | null }>;
  export const hostLibraries: Array<{ name: string; version: string; license: string }> | null;
}
