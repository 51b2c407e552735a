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
