import { useState } from 'react';
import { useStore } from 'zustand';
import type { GameInfo } from '../../api/records';
import { ownEntry } from '../../common/ownMap';
import { LauncherStore } from '../../games';
import { availabilityText, GAME_LANGUAGES, languageChoice, languageName } from '../../games/rules/languages';
import { presentationOf } from '../../links/catalog';
import { DEFAULT_GAME_PREFS } from '../../prefs/prefs';
import { gamePrefsOf, prefsStore } from '../../prefs/store';
import { DialogStore } from '../../ui/DialogStore';
import { Dropdown } from '../../ui/Dropdown';
import { Icon } from '../../ui/Icon';
import { SectionHeading, SettingCheck, SettingField, SettingNote } from '../controls';
import { SettingsDialogStore } from '../settingsDialogStore';
import { useInstalledGames } from './installedGames';

const ENGLISH = { text: ['en'], speech: ['en'] } as const;
const offeredOf = (id: string) => ownEntry(GAME_LANGUAGES, id) ?? ENGLISH;
const ARGS_MAX = 500;

function GameCard({ game, open, toggle }: { game: GameInfo; open: boolean; toggle: () => void }) {
  const install = useStore(LauncherStore, (s) => ownEntry(s.install, game.id));
  const prefs = useStore(prefsStore, (s) => gamePrefsOf(s.p, game.id));
  const setGame = (patch: Partial<typeof DEFAULT_GAME_PREFS>) => prefsStore.getState().setGame(game.id, patch);
  const offered = offeredOf(game.id);
  const shown = languageChoice(game.id, prefs);
  const movable = install?.phase === 'installed' || install?.phase === 'update_available';
  const bodyId = `set-game-${game.id}`;

  const relocate = () => {
    SettingsDialogStore.getState().close();
    DialogStore.getState().show('relocate', game.id);
  };

  return (
    <div className="set-card" data-game={game.id}>
      <button type="button" className="set-card-head" aria-expanded={open} aria-controls={bodyId} onClick={toggle}>
        <img className="set-card-icon" src={presentationOf(game).icon} alt="" />
        <span className="set-card-name">{game.name}</span>
        <Icon name={open ? 'chevronUp' : 'chevronDown'} size={16} />
      </button>
      {open ? (
        <div className="set-card-body" id={bodyId}>
          <div className="set-pair">
            <SettingField label="Text language">
              <Dropdown
                label="Text language"
                value={shown.text}
                options={offered.text.map((c) => ({ id: c, label: languageName(c) }))}
                onChange={(text) => setGame({ textLang: text, spokenLang: shown.voice })}
              />
            </SettingField>
            <SettingField label="Spoken language">
              <Dropdown
                label="Spoken language"
                value={shown.voice}
                options={offered.speech.map((c) => ({ id: c, label: languageName(c) }))}
                onChange={(voice) => setGame({ textLang: shown.text, spokenLang: voice })}
              />
            </SettingField>
          </div>
          <SettingNote text={availabilityText(game.id, game.name)} />
          <SettingField
            label="Install location"
            info="Move the game to another folder, or point Tarnwick at a copy that is already somewhere else. Files are checked either way."
          >
            <div className="set-inline">
              <input type="text" className="set-wide" readOnly value={install?.installPath ?? ''} aria-label={`${game.name} install location`} />
              <button type="button" className="btn-grey" disabled={!movable} onClick={relocate}>
                Use a Different Folder
              </button>
            </div>
          </SettingField>
          {game.id === 'cf1' ? (
            <SettingCheck
              label="Additional command line arguments"
              checked={false}
              off
              info="Cairnfall 1's own launcher takes no extra options and does not pass them on to the game yet, so there is nothing to add here."
            />
          ) : (
            <>
              <SettingCheck
                label="Additional command line arguments"
                checked={prefs.argsOn}
                onChange={(on) => setGame({ argsOn: on })}
                info="Added after the game's own start options each time you press Play. Use quotes around values with spaces."
              />
              {prefs.argsOn ? (
                <input
                  type="text"
                  className="set-wide set-args"
                  aria-label={`${game.name} command line arguments`}
                  maxLength={ARGS_MAX}
                  placeholder="-windowed"
                  spellCheck={false}
                  value={prefs.args}
                  onChange={(e) => setGame({ args: e.target.value.slice(0, ARGS_MAX) })}
                />
              ) : null}
            </>
          )}
          <SettingCheck
            label="Apply updates automatically for this game"
            checked={prefs.autoUpdate}
            onChange={(on) => setGame({ autoUpdate: on })}
            info="Used by every automatic update setting except Never (Settings, Downloads)."
          />
        </div>
      ) : null}
    </div>
  );
}

export function GameSettings() {
  const installed = useInstalledGames();
  const initial = useStore(SettingsDialogStore, (s) => s.game);
  const [openIds, setOpenIds] = useState<ReadonlySet<string>>(() =>
    initial && installed.some((g) => g.id === initial) ? new Set([initial]) : new Set(installed.map((g) => g.id)),
  );

  if (installed.length === 0) {
    return (
      <section className="set-section" aria-label="Game Settings">
        <SectionHeading>Game Settings</SectionHeading>
        <p className="set-text">No games are installed yet. Install a game, then its settings appear here.</p>
      </section>
    );
  }

  const allOpen = installed.every((g) => openIds.has(g.id));
  const toggle = (id: string) =>
    setOpenIds((ids) => {
      const next = new Set(ids);
      if (next.has(id)) next.delete(id);
      else next.add(id);
      return next;
    });

  return (
    <section className="set-section" aria-label="Game Settings">
      <div className="set-heading-row">
        <SectionHeading>Game Settings</SectionHeading>
        <button
          type="button"
          className="set-link"
          onClick={() => setOpenIds(allOpen ? new Set() : new Set(installed.map((g) => g.id)))}
        >
          {allOpen ? 'Collapse All' : 'Expand All'}
        </button>
      </div>
      {installed.map((g) => (
        <GameCard key={g.id} game={g} open={openIds.has(g.id)} toggle={() => toggle(g.id)} />
      ))}
    </section>
  );
}

