// The two default player pictures, bundled as files so the page's picture policy allows them.
import listDefault from './portraits/list-default.svg';
import profileDefault from './portraits/profile-default.svg';

export type AvatarVariant = 'list' | 'profile';

export const DEFAULT_PICTURES: Record<AvatarVariant, string> = {
  list: listDefault,
  profile: profileDefault,
};

/** The grey default picture also stands for a game picture that is missing or broken. */
export const DEFAULT_GAME_PICTURE = listDefault;
