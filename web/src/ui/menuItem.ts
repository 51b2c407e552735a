export interface MenuSeparator {
  sep: true;
}

export interface MenuEntry {
  sep?: false;
  label: string;
  /** Icon name. */
  icon?: string;
  danger?: boolean;
  disabled?: boolean;
  /** Shows the outside-link mark. */
  external?: boolean;
  sub?: MenuItem[];
  onClick?: () => void;
}

export type MenuItem = MenuSeparator | MenuEntry;

export function isSeparator(item: MenuItem): item is MenuSeparator {
  return item.sep === true;
}
