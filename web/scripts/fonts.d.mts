import type { Plugin } from 'vite';

export declare function withoutWoffFallback(css: string): string;
export declare function withOtherScriptsApart(css: string): string;
export declare function fontPackagesPlugin(): Plugin;
export declare function withFirstScreenFacesInline(css: string, read: (face: string) => Buffer): string;
export declare function inlineFirstScreenFontsPlugin(): Plugin;
