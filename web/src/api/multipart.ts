// A multipart/form-data body built by hand: the shell's fetch carries bytes, not FormData.

export interface MultipartBody {
  boundary: string;
  bytes: Uint8Array;
}

export function randomUuid(): string {
  if (typeof crypto.randomUUID === 'function') return crypto.randomUUID();
  const b = crypto.getRandomValues(new Uint8Array(16));
  b[6] = (b[6] & 0x0f) | 0x40;
  b[8] = (b[8] & 0x3f) | 0x80;
  const h = Array.from(b, (x) => x.toString(16).padStart(2, '0')).join('');
  return `${h.slice(0, 8)}-${h.slice(8, 12)}-${h.slice(12, 16)}-${h.slice(16, 20)}-${h.slice(20)}`;
}

async function blobBytes(file: Blob): Promise<Uint8Array> {
  if (typeof file.arrayBuffer === 'function') return new Uint8Array(await file.arrayBuffer());
  return new Uint8Array(await new Response(file).arrayBuffer());
}

export async function multipartBody(
  fieldName: string,
  fileName: string,
  file: Blob,
  fields: Record<string, string | number> = {},
): Promise<MultipartBody> {
  const boundary = '----tarnwick' + randomUuid().replace(/-/g, '');
  const CRLF = '\r\n';
  let head = '';
  for (const [key, value] of Object.entries(fields)) {
    head += `--${boundary}${CRLF}Content-Disposition: form-data; name="${key}"${CRLF}${CRLF}${value}${CRLF}`;
  }
  head +=
    `--${boundary}${CRLF}` +
    `Content-Disposition: form-data; name="${fieldName}"; filename="${fileName}"${CRLF}` +
    `Content-Type: ${file.type || 'application/octet-stream'}${CRLF}${CRLF}`;
  const tail = `${CRLF}--${boundary}--${CRLF}`;
  const enc = new TextEncoder();
  const parts = [enc.encode(head), await blobBytes(file), enc.encode(tail)];
  const bytes = new Uint8Array(parts.reduce((n, p) => n + p.length, 0));
  let at = 0;
  for (const p of parts) {
    bytes.set(p, at);
    at += p.length;
  }
  return { boundary, bytes };
}

export function isMultipartBody(body: unknown): body is MultipartBody {
  return (
    typeof body === 'object' &&
    body !== null &&
    'boundary' in body &&
    'bytes' in body &&
    typeof (body as MultipartBody).boundary === 'string' &&
    (body as MultipartBody).bytes instanceof Uint8Array
  );
}
