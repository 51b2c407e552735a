// The settings dialog of the main window: the section list on the left, the shown section on the
// right, "Done" and the section's "Reset to Defaults" below. Every control saves at once, so
// closing never loses or discards anything.
import { useEffect, useState, type ComponentType, type MouseEvent } from 'react';
import { useStore } from 'zustand';
import { useShallow } from 'zustand/react/shallow';
import { prefsStore } from '../prefs/store';
import { getVersion } from '../shell/app';
import { inShell } from '../shell/env';
import { Icon } from '../ui/Icon';
import { resetGroupOf } from './rules';
import { SettingsDialogStore, type SettingsSection } from './settingsDialogStore';
import { AboutSettings } from './sections/AboutSettings';
import { AppSettings } from './sections/AppSettings';
import { ChannelSettings } from './sections/ChannelSettings';
import { DownloadSettings } from './sections/DownloadSettings';
import { GameSettings } from './sections/GameSettings';
import { NotificationSettings } from './sections/NotificationSettings';
import { SocialSettings } from './sections/SocialSettings';
import { VoiceSettings } from './voice/VoiceSettings';
import './settings.css';

export const SECTION_NAV: ReadonlyArray<{ id: SettingsSection; label: string; icon: string }> = [
  { id: 'app', label: 'App', icon: 'settings' },
  { id: 'downloads', label: 'Downloads', icon: 'download' },
  { id: 'games', label: 'Game Settings', icon: 'gamepad' },
  { id: 'channels', label: 'Release Channels', icon: 'flask' },
  { id: 'friends', label: 'Friends & Chat', icon: 'users' },
  { id: 'voice', label: 'Voice Chat', icon: 'mic' },
  { id: 'notifications', label: 'Notifications', icon: 'bell' },
  { id: 'about', label: 'About', icon: 'doc' },
];

const SECTIONS: Record<Exclude<SettingsSection, 'about'>, ComponentType> = {
  app: AppSettings,
  downloads: DownloadSettings,
  games: GameSettings,
  channels: ChannelSettings,
  friends: SocialSettings,
  voice: VoiceSettings,
  notifications: NotificationSettings,
};

let askedVersion: Promise<string> | null = null;

/** The application's version as the shell reports it; "dev" until (or unless) it answers. */
function useVersionText(): string {
  const [version, setVersion] = useState('dev');
  useEffect(() => {
    if (!inShell) return;
    let live = true;
    askedVersion ??= getVersion().catch(() => 'dev');
    void askedVersion.then((v) => {
      if (live && typeof v === 'string' && v) setVersion(v);
    });
    return () => {
      live = false;
    };
  }, []);
  return version;
}

const close = () => SettingsDialogStore.getState().close();

export function SettingsDialog() {
  const { open, section } = useStore(SettingsDialogStore, useShallow((s) => ({ open: s.open, section: s.section })));
  const version = useVersionText();

  useEffect(() => {
    if (!open) return;
    // Bubble phase, so a control that takes Escape for itself first (an open list, a key being
    // captured) keeps the dialog open.
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape' && !e.defaultPrevented) close();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [open]);

  if (!open) return null;

  const onBackdropDown = (e: MouseEvent<HTMLDivElement>) => {
    if (e.target === e.currentTarget) close();
  };
  const group = resetGroupOf(section);
  const Section = section === 'about' ? null : SECTIONS[section];

  return (
    <div className="modal-backdrop settings-backdrop" onMouseDown={onBackdropDown}>
      <div className="settings-dialog" role="dialog" aria-modal="true" aria-label="Settings">
        <button type="button" className="modal-close" aria-label="Close" title="Close" onClick={close}>
          <Icon name="close" size={16} />
        </button>
        <nav className="settings-nav" aria-label="Settings sections">
          <h2 className="settings-title">Settings</h2>
          <ul>
            {SECTION_NAV.map((s) => (
              <li key={s.id}>
                <button
                  type="button"
                  className={s.id === section ? 'settings-tab active' : 'settings-tab'}
                  aria-current={s.id === section ? 'page' : undefined}
                  onClick={() => SettingsDialogStore.getState().setSection(s.id)}
                >
                  <Icon name={s.icon} size={16} />
                  <span>{s.label}</span>
                </button>
              </li>
            ))}
          </ul>
          <div className="settings-version">{version}</div>
        </nav>
        <div className="settings-main">
          <div className="settings-body" data-section={section}>
            {Section ? <Section key={section} /> : <AboutSettings key={section} version={version} />}
          </div>
          <div className="settings-foot">
            {group ? (
              <button type="button" className="btn-grey" onClick={() => prefsStore.getState().resetTab(group)}>
                Reset to Defaults
              </button>
            ) : null}
            <button type="button" className="btn-orange" onClick={close}>
              Done
            </button>
          </div>
        </div>
      </div>
    </div>
  );
}
