export function App() {
  return (
    <main style={{ fontFamily: 'sans-serif', padding: 32 }}>
      <h1>Tarnwick</h1>
    </main>
  );
}
