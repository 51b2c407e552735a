// The signed-in main window's code, loaded apart from the sign-in screen's so the first screen
// draws without it: the window itself, its dialogs and the chat's and the friends' part of the
// signed-in period, which join it as this module loads.
import { joinChatSession } from '../../chat/session';
import { registerSettingsDialog } from '../../settings';
import { registerSocialDialogs } from '../../social/views/SocialDialogs';
import { registerScreenDialogs } from '../dialogs/registerDialogs';

registerScreenDialogs();
registerSettingsDialog();
registerSocialDialogs();
joinChatSession();

export { SignedInShell } from './SignedInShell';
