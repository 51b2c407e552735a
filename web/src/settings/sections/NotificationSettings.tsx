import { useStore } from 'zustand';
import { setTaskbarBadge } from '../../bridge/nativeBridge';
import { playChatSound } from '../../chat/store/chatSound';
import { prefsStore } from '../../prefs/store';
import type { Prefs } from '../../prefs/prefs';
import { SectionHeading, SettingCheck, SettingRange } from '../controls';

export const TOASTS_INFO =
  'Desktop pop-ups when a game finishes installing or an update starts, and for new direct messages while Tarnwick is in the background.';

const set = (patch: Partial<Prefs>) => prefsStore.getState().set(patch);

export function NotificationSettings() {
  const p = useStore(prefsStore, (s) => s.p);
  return (
    <section className="set-section" aria-label="Notifications">
      <SectionHeading>Global Settings</SectionHeading>
      <SettingCheck
        label="Show Tarnwick notification count in the taskbar"
        checked={p.taskbarCount}
        onChange={(on) => {
          set({ taskbarCount: on });
          // The count comes back with the next change of the notifications; off clears it now.
          if (!on) void setTaskbarBadge(0);
        }}
      />
      <SettingCheck label="Show Tarnwick notification toasts" checked={p.toasts} onChange={(on) => set({ toasts: on })} info={TOASTS_INFO} />
      <SettingCheck
        label="Hide toasts when playing a game"
        checked={p.toastHideGame}
        onChange={(on) => set({ toastHideGame: on })}
        sub
        off={!p.toasts}
      />
      <SettingCheck
        label="Play Tarnwick notification sounds"
        checked={p.sounds}
        onChange={(on) => set({ sounds: on })}
        info="A short sound for a new direct message."
      />
      <div className="set-row set-volume sub">
        <SettingRange label="Notification volume" value={p.soundVol} onChange={(v) => set({ soundVol: v })} />
        <button type="button" className="set-link" disabled={!p.sounds} onClick={() => playChatSound(prefsStore.getState().p.soundVol)}>
          Play sound
        </button>
      </div>
      <SettingCheck
        label="Mute sounds for friend notifications and chats when playing a game"
        checked={p.soundMuteGame}
        onChange={(on) => set({ soundMuteGame: on })}
        sub
        off={!p.sounds}
      />
    </section>
  );
}
