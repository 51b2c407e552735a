import type { Plugin } from 'vite';

export declare function withoutWoffFallback(css: string): string;
export declare function woff2OnlyPlugin(): Plugin;
export declare function firstScreenFontLinks(fileNames: string[]): import('vite').HtmlTagDescriptor[];
export declare function preloadFirstScreenFontsPlugin(): Plugin;
