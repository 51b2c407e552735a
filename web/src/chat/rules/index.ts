export * from './types';
export * from './keys';
export * from './messages';
export * from './validation';
export * from './gifAddress';
export * from './text';
export * from './names';
