import { useStore } from 'zustand';
import { openLink } from '../../auth/linkPolicy';
import { webLinks } from '../../links/webLinks';
import { prefsStore } from '../../prefs/store';
import type { Prefs } from '../../prefs/prefs';
import { FriendWidgetsStore } from '../../social';
import { DialogStore } from '../../ui/DialogStore';
import { InfoDot, SectionHeading, SettingCheck, SettingSelect } from '../controls';
import { hideOfflineOf } from '../rules';
import { SettingsDialogStore } from '../settingsDialogStore';

const HIDE_OFFLINE: Record<Prefs['hideOffline'], string> = {
  off: 'Never',
  '30d': 'More than 30 days',
  all: 'All',
};

const CHAT_CHECKS: ReadonlyArray<{ key: 'chatFlash' | 'chatFilter' | 'chatTyping' | 'chatMedia'; label: string; info: string }> = [
  {
    key: 'chatFlash',
    label: 'Alert me (by flashing) when I receive a chat message',
    info: 'Flashes the taskbar button for a new direct message while Tarnwick is in the background.',
  },
  {
    key: 'chatFilter',
    label: 'Filter mature language',
    info: 'Strong words show as asterisks in Global and direct messages. Only changes what you see.',
  },
  { key: 'chatTyping', label: 'Let others know when I am typing', info: 'Friends see the typing line while you write a direct message.' },
  { key: 'chatMedia', label: 'Show GIFs and pictures in chat', info: 'Off shows a card you click to see the GIF or picture.' },
];

const set = (patch: Partial<Prefs>) => prefsStore.getState().set(patch);
const closeSettings = () => SettingsDialogStore.getState().close();

function LinkRow({ label, info, onClick }: { label: string; info?: string; onClick: () => void }) {
  return (
    <div className="set-row set-button-row">
      <button type="button" className="set-link" onClick={onClick}>
        {label}
      </button>
      {info ? <InfoDot text={info} /> : null}
    </div>
  );
}

export function SocialSettings() {
  const p = useStore(prefsStore, (s) => s.p);
  return (
    <section className="set-section" aria-label="Friends & Chat">
      <SectionHeading>Friends</SectionHeading>
      <SettingSelect
        label="Hide offline friends"
        value={HIDE_OFFLINE[p.hideOffline]}
        options={Object.values(HIDE_OFFLINE)}
        onChange={(text) => set({ hideOffline: hideOfflineOf(text) })}
      />
      <SettingCheck
        label="Show real names of Real ID friends"
        checked={p.showRealNames}
        onChange={(on) => set({ showRealNames: on })}
        info="Real ID friends see each other's real names. Off shows only PlayerTags in your friends list."
      />
      <LinkRow
        label="Set your real name"
        info="Your first and last name are set on your Tarnwick account page. Only your Real ID friends see them."
        onClick={() => void openLink(webLinks.accountDetails)}
      />
      <div className="set-row set-button-row">
        <button
          type="button"
          className="btn-grey"
          onClick={() => {
            closeSettings();
            FriendWidgetsStore.getState().show('sentRequests');
          }}
        >
          View Sent Friend Requests
        </button>
      </div>
      <LinkRow
        label="Who can see my profile picture"
        info="Your friends always see your profile picture and game pictures. On your Tarnwick account Privacy page you choose whether people who share a friend with you see them too (the default) or only your friends."
        onClick={() => void openLink(webLinks.accountPrivacy)}
      />

      <SectionHeading>Chat</SectionHeading>
      {CHAT_CHECKS.map((c) => (
        <SettingCheck key={c.key} label={c.label} checked={p[c.key]} onChange={(on) => set({ [c.key]: on })} info={c.info} />
      ))}
      <SettingCheck
        label="Automatically create pop-out windows for new chats"
        checked={p.chatPopouts}
        onChange={(on) => set({ chatPopouts: on })}
      />
      <SettingCheck
        label="Hide new chat windows when playing a game"
        checked={p.chatHideWhenPlaying}
        onChange={(on) => set({ chatHideWhenPlaying: on })}
        sub
        off={!p.chatPopouts}
      />
      <div className="set-row set-button-row">
        <button
          type="button"
          className="btn-grey"
          onClick={() => {
            closeSettings();
            DialogStore.getState().show('blockList');
          }}
        >
          View Block List
        </button>
        <InfoDot text="People you blocked." />
      </div>
    </section>
  );
}
