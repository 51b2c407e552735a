// The installed and the latest version of a key, and where it is installed.
import { useStore } from 'zustand';
import { useShallow } from 'zustand/react/shallow';
import { longDateText } from '../../common/longDate';
import { ownEntry } from '../../common/ownMap';
import { games, LauncherStore } from '../../games';
import { gameOfKey } from '../../games/rules/versionLines';
import { Icon, MODAL_HEADING_ID } from '../../ui';
import { useCurrentBuild } from './useBuildSize';

function publishedText(at: string): string {
  const t = Date.parse(at);
  return Number.isNaN(t) ? '' : longDateText(new Date(t));
}

export function VersionDialog({ installKey }: { installKey: string }) {
  const { record, state } = useStore(
    LauncherStore,
    useShallow((s) => ({ record: gameOfKey(s.games, s.versions, installKey), state: ownEntry(s.install, installKey) })),
  );
  const build = useCurrentBuild(installKey);
  if (!record) return null;
  const installed = state?.version ?? record.version;
  const saved = ownEntry(games.ctx.deps.records.readInstalls(), installKey);
  const folder = state?.installPath || (saved && typeof saved.dir === 'string' ? saved.dir : '') || 'Unknown';
  const latest = build.state === 'answered' ? build.build.version : build.state === 'failed' ? 'Could not check' : 'Checking...';
  const published = build.state === 'answered' ? publishedText(build.build.publishedAt) : '';
  return (
    <div className="version-dialog">
      <h2 id={MODAL_HEADING_ID}>{record.name} version</h2>
      <dl className="pairs">
        <dt>Installed version</dt>
        <dd>{installed}</dd>
        <dt>Latest version</dt>
        <dd>{latest}</dd>
        {build.state === 'answered' ? (
          <>
            <dt>Latest published</dt>
            <dd>{published}</dd>
          </>
        ) : null}
        <dt>Install folder</dt>
        <dd className="selectable">{folder}</dd>
      </dl>
      {state?.phase === 'update_available' ? (
        <p className="dialog-note">A newer build is available. Press Update on the game page.</p>
      ) : build.state === 'answered' && build.build.version === installed ? (
        <p className="dialog-note ok">
          <Icon name="check" size={15} /> You have the latest version.
        </p>
      ) : null}
    </div>
  );
}
