import type { Plugin } from 'vite';

export declare const LICENCES_FILE: string;

export interface ShippedPackage {
  name: string;
  version: string;
  license: string;
  homepage: string | null;
  text: string | null;
}

export declare function shippedPackages(webRoot: string): ShippedPackage[];
export declare function licencesText(packages: ShippedPackage[]): string;
export declare function packageOf(id: string): string | null;
export declare function licencesPlugin(webRoot: string): Plugin;

export interface HostLibrary {
  name: string;
  version: string;
  license: string;
}

export declare const NOTICES_MODULE: string;
export declare function readHostLibraries(file: string | undefined): HostLibrary[] | null;
export declare function noticesPlugin(webRoot: string, hostLibrariesFile?: string): Plugin;
