import { openLink } from '../../auth/linkPolicy';
import { webLinks } from '../../links/webLinks';
import { SectionHeading } from '../controls';
import { THIRD_PARTY_NOTICES } from '../notices';

/** This shell has no update agent of its own that could report a version. */
export const UPDATE_AGENT_LABEL = 'Built into Tarnwick';

export function AboutSettings({ version }: { version: string }) {
  return (
    <section className="set-section" aria-label="About">
      <SectionHeading>Tarnwick Applications</SectionHeading>
      <dl className="set-facts">
        <dt>Tarnwick Version</dt>
        <dd>{version}</dd>
        <dt>Tarnwick Update Agent Version</dt>
        <dd>{UPDATE_AGENT_LABEL}</dd>
      </dl>
      <SectionHeading>Tarnwick Privacy</SectionHeading>
      <dl className="set-facts">
        <dt>Website</dt>
        <dd>
          <button type="button" className="set-link" onClick={() => void openLink(webLinks.privacy)}>
            Tarnwick Privacy
          </button>
        </dd>
      </dl>
      <SectionHeading>Third Party Licenses</SectionHeading>
      {/* Focusable, so the arrow and page keys scroll it. */}
      <pre className="set-notices selectable" tabIndex={0} aria-label="Third party licenses">
        {THIRD_PARTY_NOTICES}
      </pre>
    </section>
  );
}
