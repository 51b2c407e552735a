export { Icon, type IconProps } from './Icon';
export { ICONS } from './iconPaths';
export { Avatar, type AvatarProps } from './Avatar';
export { FallbackImage, type FallbackImageProps } from './FallbackImage';
export { DEFAULT_PICTURES, DEFAULT_GAME_PICTURE, type AvatarVariant } from './portraits';
export { Popover, POPOVER_EXIT_MS, type PopoverProps } from './Popover';
export { containsThroughPopovers, watchOutsidePress, overlayRoot } from './overlay';
export { Dropdown, type DropdownOption, type DropdownProps } from './Dropdown';
export { DialogFrame, type DialogFrameProps } from './DialogFrame';
export { clampFramePosition } from './frameGeometry';
export { DialogStore, useDialogStore, DIALOG_IDS, type DialogId, type DialogState } from './DialogStore';
export { DialogHost, MODAL_HEADING_ID, registerDialogView, type DialogView } from './DialogHost';
export {
  ContextMenuStore,
  useContextMenuStore,
  type ContextMenuState,
  type MenuAnchor,
} from './ContextMenuStore';
export { ContextMenu } from './ContextMenu';
export { textFieldMenu, isTextField, type TextField } from './textFieldMenu';
export type { MenuItem, MenuEntry, MenuSeparator } from './menuItem';
